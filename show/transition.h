// SPDX-License-Identifier: MIT
#pragma once
// Between the first screens: thirty colour-and-scroll steps, the wavy band and
// its two bars drawn slice by slice, then the busy pause holding the picture.
// Also the two loops it defines for both programs.
#include "state/constants.h"

extern const PerProgram<Loop> transition_band;  // stage 2: x from 0 to 200
extern const PerProgram<Loop> busy_pause_loop;  // x from 0 to 100

void transition();
// A loop that only takes time: its duration is its purpose.
void busy_pause();
