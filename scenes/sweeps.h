// SPDX-License-Identifier: MIT
#pragma once
// The dot-pair sweeps' shared step (S3 S6 S8 S9 S10 S11 S19): for every x of a
// frame, a point of the curve at the current time is drawn, then the point of
// the same x at a time lagging behind is plotted in colour 0, wiping the
// trail's tail. What differs is the curve, the loops, the lag and the drawing
// colour: each scene's entry (show/entries/sweeps.cpp) hands them in.
#include "services/numbers.h"
#include "state/constants.h"

using SweepFormula = Ext (*)(Ext x, Ext time);

constexpr int banded = -1;  // S3 and S19: drawn in vars.band_colour, x kept in the store X

struct Curve {
    SweepFormula x_of;  // x + t and u + x are one sum: the same formula serves both points
    SweepFormula y_of;  // ignores time where the erased point's y is the drawn one's
    int colour;         // pixel value of the drawn point, or banded
    bool reprints_row;  // S6: its text row is printed again after every step
    bool y_of_x_alone;  // y ignores time: computed once per x and scene, then only charged again
};

// One sweep of x over `range`: a pair step at each x, at `time` and `time + lag`.
void pair_sweep(const Curve& curve, const Loop& range, float time, float lag);

// One frame of a timed sweep: x over the scene's sweep at the current t.
void sweep_frame(const Curve& curve, const TimedScene& scene);
