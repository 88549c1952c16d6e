// SPDX-License-Identifier: MIT
#pragma once
// The line figures' shared drawing (S5 S12 S13): a loop of x draws one line per
// pass, its end points computed from x and a time. S12 and S13 animate it: a
// frame loop of t draws each x's line at t and then, in colour 0, the line the
// same x drew at t + lag, so only a short band of recent lines stays. S5 is the
// plain loop, without time, in colour 0. What differs is the four end-point
// formulas, the colour and the loops: each scene's entry
// (show/entries/line_figures.cpp) hands them in.
//
// Coordinates are formed in extended precision and rounded to single only as
// they are passed to draw_line; the lagged time is never stored.
#include "services/numbers.h"
#include "state/constants.h"

using Coordinate = Ext (*)(Ext x, Ext time);

struct Figure {
    Coordinate x1, y1, x2, y2;
    int colour;  // of the line at the current time; its lagged line is drawn in 0
};

// The line of `x` at `time`; its end points are computed in the order written:
// first point, then second.
void draw_figure_line(const Figure& figure, Ext x, Ext time, int colour);

// t over `frames`; each frame, x over the loop lines_of_frame() gives (asked
// once per frame), drawing x's line at t and, in colour 0, at t + lag.
void animate_figure(const Figure& figure, const Loop& frames, float lag, Loop (*lines_of_frame)());
