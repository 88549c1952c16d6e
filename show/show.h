// SPDX-License-Identifier: MIT
#pragma once
// One run of the show, as a value: the machine, the show's own state, its
// thread of control and its index of checkpoints (show/run.h drives it).
#include "machine/fiber.h"
#include "machine/machine.h"
#include "show/ahead_workers.h"
#include "show/seek_index.h"
#include "state/show_state.h"

struct Show {
    Machine machine;
    ShowState state;
    Fiber* fiber;                   // the show's thread of control
    void (*body)(void* argument);  // what the fiber runs: the twenty scenes, or a test's body
    void* body_argument;
    SeekIndex index;
    // Scenes worked ahead on other cores (show_index_in_parallel): those still
    // to start, latest first, and how many may run at once.
    AheadWorkers workers;
    int worker_limit;
    int worker_scenes[show_scene_count];  // every scene given a worker, in order: where each one stops
    int worker_scene_count;
    int workers_started;  // of worker_scenes, from the last
};
