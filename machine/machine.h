// SPDX-License-Identifier: MIT
#pragma once
// The machine: the period PC the show runs on, and the one place show time moves.
//
//   cost ──► charge() ──► now ──► music tick every 2048 clocks ──► the player (sound device)
//                              ├► scripted key presses          ──► the keyboard buffer
//                              └► frame boundary every 19 912   ──► the frame, handed to the host
//
// Show time advances only here: by the cost of what the show does, and tick by
// tick inside the sound waits. The devices know no clock: the machine steps
// them and tells its observers what they did. At every frame boundary the show
// hands its frame to the host and stops until the host resumes it.
//
// All of a run's state is one Machine value (the show adds its variables beside
// it); a run starts from a fresh one. The services reach the running machine
// through machine(); only the host that resumes a show sets it.
#include <cstddef>
#include <cstdint>

#include "devices/keyboard.h"
#include "devices/math_memo.h"
#include "devices/random.h"
#include "devices/screen.h"
#include "devices/sound.h"
#include "devices/speaker.h"
#include "machine/costs.h"
#include "units/events.h"
#include "units/frame.h"
#include "units/time.h"

constexpr int max_scripted_keys = 4096;  // a --keys script
constexpr int max_run_keys = 4 * max_scripted_keys;  // a script and the keys pressed live, seeks included
constexpr int max_speaker_changes = 64;  // per frame: at most one per music tick (~10)
constexpr int max_observers = 8;
constexpr int runtime_error_status = 3;
constexpr int max_report_bytes = 512;
// The hosts' default speaker level: the whole show's integrated loudness near
// -16 LUFS, as media played beside it; 100 % is the full square wave (-8.8 LUFS).
constexpr int default_volume_percent = 44;
constexpr int unseen_frames_per_pause = 300;  // the unseen run gives its host control back this often (5 s of show)

// The stretch of the show a host is handed: the frames whose span [start, end)
// overlaps [start of scene `first`, end of scene `last`), with their whole-show
// numbers, times, pictures and samples; the last of them carries `last`. Before
// it the show runs unseen (no frame handed over, no event told, the speaker's
// sound passed over), quickly and exactly as in the whole show, scripted keys
// included; the observers hear the events of scenes first..last only.
//
// first_frame and last_frame narrow it to whole-show frame numbers: only the
// frames from first_frame to last_frame (both handed over) are, and the events
// told are those of the frames handed over.
struct ShowStretch {
    int first;  // scene numbers, first <= last
    int last;
    int64_t first_frame = 0;
    int64_t last_frame = INT64_MAX;
};
constexpr ShowStretch whole_show{0, show_scene_count - 1};

struct MachineOptions {
    double speed = 1;                  // cost divisor: 2 runs the emulated PC twice as fast
    bool host_pace = false;            // --speed host: show time is the host's wall time
    bool render_audio = false;         // frames carry the speaker's samples
    float volume = 1.0f;               // the speaker's level: 1 is the full square wave
    const InputClocks* keys = nullptr; // scripted key presses (show times, any order)
    int key_count = 0;
    ShowStretch stretch = whole_show;
};

// How the mathematical functions treat the figures they compute.
enum class Figures : uint8_t {
    seen,       // computed and charged
    unseen,     // charged, not computed (0): nothing they feed can be seen or changes what the show costs
    recounted,  // computed, not charged again: a value an unseen run needs after all, charged when it was met
};

// The speaker as the presenters hear it: its state now and when the frame began, and every change since.
struct SpeakerLog {
    bool on;
    Divisor divisor;
    bool on_at_frame_start;
    Divisor divisor_at_frame_start;
    SpeakerChange changes[max_speaker_changes];
    int change_count;
};

struct Machine {
    // ── time ──
    FineClocks now_fine;          // show time, 1/65536 input clocks
    FineClocks next_event_fine;   // the earliest of the three below
    InputClocks next_music_tick;  // the music timer's next tick
    InputClocks next_frame;       // end of the frame being built
    InputClocks next_key;         // next scripted key press, or INT64_MAX
    bool host_pace;               // --speed host: every charge reads the wall clock
    int64_t host_start_ns;        // wall clock at the start, for host pace
    Costs cost;                   // the cost table at this run's speed, 1/65536 input clocks
    FineClocks charged;           // every cost charged so far: what a remembered result costs again

    // ── devices ──
    Screen screen;
    Sound sound;
    Keyboard keyboard;
    bool key_tests_ahead;  // the running scene tests for a key after each frame (shown to the viewer)
    RandomState random;
    SpeakerSynth synth;

    // ── keys: the run's list (below), the next one due ──
    int scripted_next;

    // ── the speaker, frames ──
    SpeakerLog speaker;
    bool render_audio;
    int64_t frames_presented;
    Frame frame;                         // the frame last handed over
    int16_t audio[max_audio_per_frame];  // its samples
    bool frame_ready;                    // a frame was handed over since the host resumed

    int scene;  // the scene running, 0..19
    uint32_t scenes_begun;                        // bit s: scene s has begun in this run
    int64_t scene_first_frame[show_scene_count];  // the frame in which each begun scene began, keys and all
    const char* caption;  // the words the screen shows, as the last caption told them (static text; null: none yet)

    // ── the stretch handed over ──
    int unseen_until;     // the scene before which the run computes no figure nobody can see
    bool in_stretch;      // from the start of scene unseen_until: figures computed, frames may be handed over
    int unseen_frames;    // passed over since the host last got control back
    bool stretch_over;    // its last scene has ended: the next frame is the last
    Figures figures;      // unseen while a body nobody will see runs before the stretch

    // ── the end ──
    bool ended;
    int exit_status;                 // 0 at the show's end, 3 after a run-time error report
    char report[max_report_bytes];   // the run-time error report, empty when none

    // ── the run, not its moment: a seek keeps all below (machine_state_bytes ends above) ──
    MachineOptions options;  // as the run was made (keys: the list below)
    MathMemo math_memo;      // results of the mathematical functions, by argument: host speed only
    InputClocks scripted_keys[max_run_keys];  // the run's keys, sorted: the script's and the live ones
    bool key_is_live[max_run_keys];           // pressed by the host as the show ran, not scripted
    int scripted_count;
    Observer observers[max_observers];
    int observer_count;
    ShowStretch stretch;
    int64_t handed_from;     // frames before this one are passed over, their events untold (a seek's target)
    int hand_from_scene;     // a seek to this scene's start on its way (handed_from waits for it); -1: none
    int64_t scene_seek_from; // the frame that seek left, for its event
};

// A moment of a run holds the bytes of the Machine before `options`: its first
// section (show/moment.cpp), what a checkpoint holds and going back to one puts
// back. tests/moment_test.cpp binds every field by name: a new one is placed there.
constexpr size_t machine_state_bytes = offsetof(Machine, options);

// A fresh machine at program start. Heavy (the frame buffer): allocate it once per run.
void machine_init(Machine& m, const MachineOptions& options);
// Back to the program's start, keeping the run (its keys, observers, stretch),
// with no figure computed that nobody can see before scene `unseen_until`.
void machine_restart(Machine& m, int unseen_until);
// After a moment of the run was put back: what it derives from the run's list.
void machine_state_restored(Machine& m);
// The host presses a key at show time `at`, or now if that is later: it joins
// the run's list and is taken as the show goes on. False when the list is full.
bool machine_add_live_key(Machine& m, InputClocks at);
// Forgets the live keys at or after `from`; the earliest forgotten, or INT64_MAX.
InputClocks machine_forget_live_keys(Machine& m, InputClocks from);
void machine_add_observer(Machine& m, Observer observer);

// The running machine (the one the host resumed last).
extern Machine* running_machine;
inline Machine& machine() { return *running_machine; }
inline InputClocks show_now(const Machine& m) { return m.now_fine / fine_per_clock; }

void machine_run_due_events(Machine& m);  // music ticks, key presses and frame boundaries that fell due
// Charge a cost already scaled to fine clocks.
inline void charge(FineClocks cost) {
    Machine& m = machine();
    m.charged += cost;
    m.now_fine += cost;
    if (m.now_fine >= m.next_event_fine) machine_run_due_events(m);
}

void machine_emit(Machine& m, const ShowEvent& event);
// An event of this kind happening now, in the scene running; the caller fills in the rest.
inline ShowEvent event_now(const Machine& m, EventKind kind) {
    ShowEvent event{};
    event.kind = kind;
    event.at = show_now(m);
    event.scene = m.scene;
    return event;
}
// Advance show time to the next music tick and run it (a sound wait's one step).
void machine_wait_one_tick(Machine& m);
// Starts the player when it is not running: the music timer restarts its count
// now and the first entry sounds at once.
void machine_start_player(Machine& m);
// Empties the queue and silences the speaker at once.
void machine_stop_sound(Machine& m);

// A key enters the keyboard buffer now, stamped `at`.
void machine_press_key(Machine& m, InputClocks at);
// --speed host: the host held the show for `ns` of wall time (a pause), which
// show time must not count.
void machine_skip_host_time(Machine& m, int64_t ns);

// A scene begins or ends (it is m.scene): the stretch handed over starts and ends here.
void machine_scene_begins(Machine& m, int scene);
void machine_scene_ends(Machine& m, int scene);

// The two ends of a show. Both leave the show's thread of control for good.
[[noreturn]] void machine_finish(Machine& m);  // end_program: the last frame, status 0
[[noreturn]] void machine_fail(Machine& m, const char* report);  // a run-time error report, status 3
