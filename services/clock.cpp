/*
 * Keeps show time and runs what falls due as it advances. A charge that reaches next_event_fine
 * enters clock_run_due_events, which handles frame ends, scripted keys and music ticks in time
 * order, then caches the earliest remaining deadline. Any change to a deadline must be followed by
 * schedule_next_event, or charge would go on comparing against the old one. Under host pace the
 * monotonic clock replaces the sum of the charged costs.
 */
#include "services/clock.h"

#include <climits>
#include <ctime>

#include "services/keyboard.h"
#include "services/present.h"
#include "services/program.h"
#include "services/screen.h"
#include "services/sound.h"
#include "services/speaker.h"
#include "services/trace.h"

Clock clock_state;

namespace {

int64_t host_start_ns;

int64_t host_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

FineClocks host_now_fine() {
    // 128 bits are needed: the product grows by about 7.8e10 per nanosecond and would overflow 64
    // bits after some 0.12 s.
    __int128 elapsed = host_ns() - host_start_ns;
    return static_cast<FineClocks>(elapsed * timer_hz * fine_per_clock / 1000000000);
}

void sleep_until_fine(FineClocks target) {
    // nanosleep can return early on a signal, so the clock is read again until the target is
    // reached.
    for (FineClocks now = host_now_fine(); now < target; now = host_now_fine()) {
        int64_t ns = static_cast<int64_t>(static_cast<__int128>(target - now) * 1000000000 / (timer_hz * fine_per_clock));
        timespec pause{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        nanosleep(&pause, nullptr);
    }
}

void schedule_next_event() {
    if (clock_state.host_pace) {
        clock_state.next_event_fine = 0;  // every charge reads the wall clock
        return;
    }
    // next_key may be INT64_MAX, but next_frame bounds the minimum, so the multiplication below
    // does not overflow.
    InputClocks next = clock_state.next_frame;
    if (clock_state.next_music_tick < next) next = clock_state.next_music_tick;
    if (clock_state.next_key < next) next = clock_state.next_key;
    clock_state.next_event_fine = next * fine_per_clock;
}

void deliver_frame(bool last) {
    static int16_t audio[max_audio_per_frame];
    Frame frame{};
    frame.number = clock_state.frames_presented;
    frame.end = clock_state.next_frame;
    frame.start = frame.end - frame_clocks;
    // A pointer to the live screen, not a copy; the audio buffer is likewise reused by the next
    // frame.
    frame.pixels = &screen.pixels[0][0];
    displayed_colours(frame.colours);
    frame.background = screen.graphics_mode ? screen.background : 0;
    frame.speaker_on_at_start = sound.speaker_on_at_frame_start;
    frame.divisor_at_start = sound.divisor_at_frame_start;
    frame.speaker_changes = sound.changes;
    frame.speaker_change_count = sound.change_count;
    if (sinks_want_audio()) {
        frame.audio = audio;
        frame.audio_samples = speaker_render(frame.start, frame.end, frame.speaker_on_at_start, frame.divisor_at_start,
                                             sound.changes, sound.change_count, audio, max_audio_per_frame);
    }
    frame.scene = show_log.scene;
    frame.last = last;
    sinks_deliver(frame);
    // Only after delivery, since the frame points into the change log.
    speaker_log_restart();
    ++clock_state.frames_presented;
}

}  // namespace

void clock_reset(bool host_pace) {
    bool stop_requested = clock_state.stop_requested;  // a signal that came before this run still counts
    int stop_status = clock_state.stop_status;
    clock_state = Clock{};
    clock_state.stop_requested = stop_requested;
    clock_state.stop_status = stop_status;
    clock_state.host_pace = host_pace;
    clock_state.next_music_tick = music_tick_clocks;
    clock_state.next_frame = frame_clocks;
    clock_state.next_key = keyboard_next_scripted();
    host_start_ns = host_ns();
    schedule_next_event();
}

void clock_run_due_events() {
    if (clock_state.host_pace) clock_state.now_fine = host_now_fine();
    // One long charge can cover several events. From 0 to 20480 clocks without keys, nine ticks
    // run (2048 to 18432), then the frame at 19912, then the tick at 20480. On a tie the order is
    // frame, key, tick.
    for (;;) {
        InputClocks now = show_now();
        if (clock_state.next_frame <= now && clock_state.next_frame <= clock_state.next_music_tick &&
            clock_state.next_frame <= clock_state.next_key) {
            // A change at a frame's end belongs to the next frame: frames go first.
            deliver_frame(false);
            clock_state.next_frame += frame_clocks;
            if (clock_state.stop_requested) {
                // The throw skips the scheduling at the end of this function.
                schedule_next_event();
                sound_stop_all();
                throw ProgramEnd{clock_state.stop_status};
            }
        } else if (clock_state.next_key <= now && clock_state.next_key <= clock_state.next_music_tick) {
            keyboard_deliver_scripted(clock_state.next_key);
            clock_state.next_key = keyboard_next_scripted();
        } else if (clock_state.next_music_tick <= now) {
            if (sound.player_running) music_tick(clock_state.next_music_tick);
            // Advances even while the player is stopped, so the tick grid keeps its phase.
            clock_state.next_music_tick += music_tick_clocks;
        } else {
            break;
        }
    }
    schedule_next_event();
}

void clock_wait_one_tick() {
    FineClocks target = clock_state.next_music_tick * fine_per_clock;
    if (clock_state.host_pace) sleep_until_fine(target);
    // Show time only moves forward here; a target already passed leaves it as it is.
    if (clock_state.now_fine < target) clock_state.now_fine = target;
    clock_run_due_events();
}

void clock_restart_music_ticks() {
    clock_state.next_music_tick = show_now() + music_tick_clocks;
    schedule_next_event();
}

void clock_request_stop(int status) {
    // Status before flag, so whoever sees the request also finds its status.
    clock_state.stop_status = status;
    clock_state.stop_requested = true;
}

// The frame's end stays at next_frame, even if show time has not reached it yet.
void clock_flush_final_frame() { deliver_frame(true); }
