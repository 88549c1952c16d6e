#pragma once
// A host's handle on the show: make a fresh run, then either drive it frame by
// frame (the window, the web page) or run it to its end (headless, recording).
//
//   Show* show = show_create(vorlan_constants, options);
//   while (const Frame* frame = show_next_frame(show)) {
//       present(*frame);                        // the show waits meanwhile
//       if (key) show_press_key(show, frame->now);
//       if (frame->last) break;
//   }
//   show_outcome(show).status ...; show_destroy(show);
#include "machine/fiber.h"
#include "machine/machine.h"
#include "show/state.h"

struct Show {
    Machine machine;
    ShowState state;
    Fiber* fiber;                   // the show's thread of control
    void (*body)(void* argument);  // what the fiber runs: the twenty scenes, or a test's body
    void* body_argument;
};

// A fresh run of the show with this constant set. Null when out of memory.
Show* show_create(const Constants& set, const MachineOptions& options);
// The same machine running `body` in place of the scenes (tests).
Show* show_create_with_body(const Constants& set, const MachineOptions& options, void (*body)(void*), void* argument);
void show_destroy(Show* show);
void show_observe(Show* show, Observer observer);

// Runs the show to its next frame boundary and returns that frame (the last one
// has `last` set). Null when the show ended without a frame (a run-time error
// report) or had already ended.
const Frame* show_next_frame(Show* show);
void show_press_key(Show* show, InputClocks at);
// --speed host: wall time the host held the show (a pause) is no show time.
void show_skip_host_time(Show* show, int64_t ns);

struct ShowOutcome {
    bool ended;          // end_program or a run-time error report ended it
    int status;          // 0, or 3 after a run-time error report
    const char* report;  // the report, empty when none
    InputClocks now;     // show time reached
};
ShowOutcome show_outcome(const Show* show);

// Makes `show` the running one without resuming it: services called on the
// host's own stack then work on it (tests of single services).
void show_enter(Show* show);

// Runs the whole show, handing each frame to on_frame (may be null).
ShowOutcome run_show(Show* show, void (*on_frame)(void* context, const Frame& frame), void* context);
