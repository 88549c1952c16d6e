// SPDX-License-Identifier: MIT
#pragma once
// The line-figure scenes S5 S12 S13: their entries, the constants each defines
// for both programs, and the bodies tests drive on their own.
#include "state/constants.h"
#include "show/scene_entry.h"

extern const SceneEntry s5_scene, s12_scene, s13_scene;

struct S12Constants {
    Loop frames, lines;
    float lag;
};

struct S13Constants {
    Loop frames;
    float net_base;  // the net's limit is base + t
    float lag;
};

extern const PerProgram<Loop> s5_rows;  // x: the pixel row of the wiping line
extern const PerProgram<S12Constants> s12_constants;
extern const PerProgram<S13Constants> s13_constants;

void s5_wipe();
void s12_web();
void s13_net();
