// SPDX-License-Identifier: MIT
#pragma once
// The first screens S0 S1 S2: text screens, each followed by the transition.
#include "show/scene_entry.h"

extern const SceneEntry s0_scene, s1_scene, s2_scene;
