#pragma once
// The machine clock: show time in timer input clocks (1 193 182 per second).
//
//   cost ──► charge() ──► now ──► music tick every 2048 clocks (the player)
//                              └► frame boundary every 19 912 clocks (the presenters)
//                              └► scripted key presses (--keys)
//
// Show time advances only here: by the cost of what the show does, and tick by
// tick inside the sound waits. No service sleeps or reads the wall clock (except
// in the literal `--speed host` mode, where show time is the host's wall time).
#include <cstdint>

using InputClocks = int64_t;  // show time, timer input clocks
using FineClocks = int64_t;   // 1/65536 input clock: costs are fractional, and stay exact when scaled

constexpr InputClocks timer_hz = 1193182;           // 8253 input clock
constexpr InputClocks music_tick_clocks = 2048;     // channel 0 divisor while music plays: 582.6 Hz
constexpr InputClocks frame_clocks = 19912;         // CGA frame: 912 x 262 dots of 14.318 MHz, 12 dots per input clock: 59.92 Hz
constexpr FineClocks fine_per_clock = 65536;

struct Clock {
    FineClocks now_fine;          // show time, 1/65536 input clocks
    FineClocks next_event_fine;   // earliest of the three below
    InputClocks next_music_tick;  // next multiple of 2048 input clocks
    InputClocks next_frame;       // end of the frame being built
    InputClocks next_key;         // next scripted key press, or INT64_MAX
    int64_t frames_presented;
    bool host_pace;               // --speed host: show time follows the wall clock
    volatile bool stop_requested; // signals or a closed window: end at the next frame
    volatile int stop_status;     // the exit status it asks for
};

extern Clock clock_state;

inline InputClocks show_now() { return clock_state.now_fine / fine_per_clock; }

void clock_reset(bool host_pace);
void clock_run_due_events();  // music ticks, frame boundaries and key presses that fell due
// Charge a cost already scaled to fine clocks (see costs.h).
inline void charge(FineClocks cost) {
    clock_state.now_fine += cost;
    if (clock_state.now_fine >= clock_state.next_event_fine) clock_run_due_events();
}
// Advance show time to the next music tick and run it (a sound wait's one step).
void clock_wait_one_tick();
// The music timer starts counting now: its next tick falls 2048 input clocks from now.
void clock_restart_music_ticks();
// Ask the show to end at the next frame boundary with this exit status (signals, window closed).
void clock_request_stop(int status);
// Present the frame being built as the last one (the show has ended).
void clock_flush_final_frame();
