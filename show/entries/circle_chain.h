// SPDX-License-Identifier: MIT
#pragma once
// The circle-chain scene S7: its entry, the constants it defines for both
// programs, and the one sweep of circle pairs tests drive on its own.
#include "state/constants.h"
#include "show/scene_entry.h"

extern const SceneEntry s7_scene;

struct S7Constants {
    Loop sweep;        // the angle a
    float lag;
    float pair_limit;  // the pair counter's end test
};

extern const PerProgram<S7Constants> s7_constants;

// One sweep of circle pairs along a quarter ellipse, raising the pair counter.
void circle_chain_sweep();
