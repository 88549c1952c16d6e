// SPDX-License-Identifier: MIT
#include "scenes/orbits.h"

#include "scenes/cp437.h"
#include "services/screen_services.h"
#include "state/show_state.h"

namespace {

constexpr auto swinging_text = cp437(" ■█■ ");  // its blank ends wipe the cell a copy leaves sideways

}  // namespace

void orbit_print(const Orbit& orbit, Ext index, Ext time, std::string_view text) {
    ShowVariables& vars = show_state().vars;
    // Here the column is computed before the row, and round_int sees values already rounded to
    // single: 12.49999999 arrives as exactly 12.5, so a point near a half can land in another cell
    // than in the other branch.
    if (orbit.stores_values) {
        vars.column_value = to_single(orbit.column_of(index, time));
        vars.pair_counter = to_single(orbit.row_of(index, time));
        const int row = round_int(vars.pair_counter);
        const int column = round_int(vars.column_value);
        move_cursor(row, column);
    } else {
        // Row first here, with the extended results rounded straight to cells and vars left
        // untouched.
        const Ext row_value = orbit.row_of(index, time);
        const Ext column_value = orbit.column_of(index, time);
        const int row = round_int(row_value);
        const int column = round_int(column_value);
        move_cursor(row, column);
    }
    print_line(text);
}

void swinging_frames(const Orbit& orbit, const Loop& frames, const Loop& points) {
    ShowVariables& vars = show_state().vars;
    for (vars.t = frames.from; vars.t <= frames.to; vars.t = vars.t + frames.step) {
        loop_pass();
        // Copies print in index order, so where two overlap the later one's blocks and blanks
        // replace the earlier's.
        for (vars.angle = points.from; vars.angle <= points.to; vars.angle = vars.angle + points.step) {
            loop_pass();
            orbit_print(orbit, vars.angle, vars.t, swinging_text.view());
        }
    }
}
