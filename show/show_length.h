// SPDX-License-Identifier: MIT
#pragma once
// How long the show lasts when no key is pressed, known before it runs (the
// recorder's progress). Keys only shorten timed scenes, so it is an upper bound.
#include "show/constants.h"
#include "units/events.h"
#include "units/time.h"


// Where each scene starts in a run without keys; [20] is the show's end.
struct SceneStarts {
    InputClocks at[show_scene_count + 1];
};

// Measured from whole runs (tests/show_length_test.cpp pins them): at speed 1,
// and at the fastest speed, where almost only the sound's own waits are left.
constexpr double show_length_fast_speed = 4096;
const SceneStarts& show_scene_starts(const Constants& set, bool fast);

// Show time from the start of scene `first` to the end of scene `last`
// (0..19, first <= last) at --speed `speed`; 0 when first or last is out of range.
// Exact at speed 1 and 4096. Faster than 1, each scene is taken as a part paced
// by the sound plus a part that computes and so shrinks as 1/speed: its length is
// wait + compute / speed, the two fitted to the two runs (the parts overlap, so
// this is above the real length: 199 s for 183 at speed 2). Slower than 1, the
// length at 1 divided by the speed (622 s for 569 at speed 1/2).
InputClocks show_length(const Constants& set, double speed, int first, int last);
