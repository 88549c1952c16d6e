// SPDX-License-Identifier: MIT
#pragma once
// The orbit scenes S4 S14 S15: their entries, the constants each defines for
// both programs, and the bodies tests drive on their own (S4: one frame).
#include "state/constants.h"
#include "show/scene_entry.h"

extern const SceneEntry s4_scene, s14_scene, s15_scene;

extern const PerProgram<TimedScene> s4_timing;
extern const PerProgram<Loop> s14_frames, s15_frames;
extern const PerProgram<Loop> orbit_points;  // the point index a of S14 and S15

void s4_frame();
void s14_orbits();
void s15_orbits();
