// SPDX-License-Identifier: MIT
#pragma once
// The closing scenes S16 S17 S18: their entries and the one constant S18
// defines for both programs.
#include "state/constants.h"
#include "show/scene_entry.h"

extern const SceneEntry s16_scene, s17_scene, s18_scene;

extern const PerProgram<bool> s18_clears_first;
