// SPDX-License-Identifier: MIT
#pragma once
// The character orbits' shared print (S4 S14 S15): for a point of a frame a row
// value and a column value come from sines and cosines of the point's index and
// the time, the cursor goes to their rounded cell and a text is printed there.
// Nothing is remembered between frames; blanks printed over old cells do the
// erasing. What differs is the pair of formulas, the text, whether the two
// values pass through the show's variables and the loops: each scene's entry
// (show/entries/orbits.cpp) hands them in.
#include <string_view>

#include "services/numbers.h"
#include "state/constants.h"

using OrbitFormula = Ext (*)(Ext index, Ext time);

struct Orbit {
    OrbitFormula row_of;
    OrbitFormula column_of;
    bool stores_values;  // S14, S15: column value, then row value, kept in vars (rounded to single)
};

// One print of the figure: the point `index` at `time`.
void orbit_print(const Orbit& orbit, Ext index, Ext time, std::string_view text);

// S14 and S15: t over `frames`, the point index over `points`, the swinging
// text at every point: 58 copies of it per frame.
void swinging_frames(const Orbit& orbit, const Loop& frames, const Loop& points);
