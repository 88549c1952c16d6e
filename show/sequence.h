#pragma once
// The show: twenty scenes in order, then end_program.
#include "show/constants.h"

[[noreturn]] void run_scenes();
// The end test of a timed scene: both halves always evaluated, time first.
bool scene_done(float value, float limit);
