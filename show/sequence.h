// SPDX-License-Identifier: MIT
#pragma once
// The show: the twenty scenes of its table in order, then end_program.
#include "show/scene_entry.h"  // scene_done, the end test of the timed scenes

[[noreturn]] void run_scenes();
