// SPDX-License-Identifier: MIT
#pragma once
// What one scene is, as the sequence runs it: the calls that open it, its body
// (the effect, which leaves the scene's picture) and what follows that picture.
// Also the frame loop a timed body runs and the end test of that loop.
#include <cstdint>

#include "state/constants.h"
#include "units/events.h"

// A stretch of the show starting at this scene or later cannot see what the body
// drew, and nothing the body computed decides what the show does or costs: the
// run before such a stretch leaves the body's figures uncomputed.
constexpr int always_seen = show_scene_count;  // no stretch starts late enough

struct SceneEntry {
    void (*prelude)() = nullptr;        // the opening calls; null: none
    int64_t (*body)();                  // returns the frames it showed, or untimed
    void (*after_picture)() = nullptr;  // S0..S2: tone, transition, clear; null: nothing
    int unseen_from = always_seen;      // the first scene whose stretch cannot see the body's figures
};

// The frames of a body without a frame loop, as the log book records them.
constexpr int64_t untimed = -1;

// t <- 0, then: advance t, one whole frame, the end test. Returns the frames run.
int64_t run_timed(const TimedScene& timing, void (*frame)());

// The end test of a timed scene: both halves always evaluated, time first.
bool scene_done(float value, float limit);
