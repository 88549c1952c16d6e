// SPDX-License-Identifier: MIT
#pragma once
// The sweep scenes S3 S6 S8 S9 S10 S11 S19: their entries, the constants each
// defines for both programs, and the frames (S6: the whole sweep) that tests
// and benchmarks drive on their own.
#include "state/constants.h"
#include "show/scene_entry.h"

extern const SceneEntry s3_scene, s6_scene, s8_scene, s9_scene, s10_scene, s11_scene, s19_scene;

struct S6Constants {
    Loop phase;  // v, in place of the time
    Loop sweep;
    float lag;
};

extern const PerProgram<TimedScene> s3_timing, s8_timing, s9_timing, s10_timing, s11_timing, s19_timing;
extern const PerProgram<S6Constants> s6_constants;

void s3_frame();
void s8_frame();
void s9_frame();
void s10_frame();
void s11_frame();
void s19_frame();
void s6_sweep();
