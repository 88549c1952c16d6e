// SPDX-License-Identifier: MIT
#pragma once
// The show's own part of a run's state, beside the machine's: the module
// variables the scenes hand on and the constant set of the program running.
#include "state/constants.h"
#include "state/variables.h"
#include "units/time.h"

constexpr int max_sweep_passes = 4096;  // the longest sweep has 3334 passes

// A sweep whose y depends on x alone (S6, S8, S9, S10, S19) gets the same y at
// every x of every frame: each pass's y is computed once per scene and after
// that only charged again, as the period PC would have spent on it.
struct SweepMemo {
    const void* curve;  // whose passes these are; another curve starts afresh
    int known;          // passes remembered, from the first
    float x[max_sweep_passes];
    long double y[max_sweep_passes];
    FineClocks cost[max_sweep_passes];
};

struct ShowState {
    ShowVariables vars;
    Constants constants;
    SweepMemo sweep_memo;
};

// The state of the show running now (the one its host resumed last).
extern ShowState* running_show_state;
inline ShowState& show_state() { return *running_show_state; }
