// SPDX-License-Identifier: MIT
#pragma once
// One run of the show, as a value: the machine, the show's own state, its
// thread of control and its index of checkpoints (show/run.h drives it).
#include "machine/fiber.h"
#include "machine/machine.h"
#include "show/seek_index.h"
#include "state/show_state.h"

struct Show {
    Machine machine;
    ShowState state;
    Fiber* fiber;                   // the show's thread of control
    void (*body)(void* argument);  // what the fiber runs: the twenty scenes, or a test's body
    void* body_argument;
    SeekIndex index;
};
