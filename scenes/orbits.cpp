#include "scenes/orbits.h"

#include <string_view>

#include "scenes/cp437.h"
#include "services/numbers.h"
#include "services/screen_services.h"
#include "show/state.h"

// The three orbits are one family: for every point of a frame a row value and a
// column value come from sines and cosines of the point's index and the time,
// the cursor goes to their rounded cell and a text is printed there. Nothing is
// remembered between frames; blanks printed over old cells do the erasing.
// What differs is the pair of formulas, the text and whether the two values
// pass through the show's variables (below); the loops are in `constants`.

namespace {

using Formula = Ext (*)(Ext index, Ext time);

struct Orbit {
    Formula row_of;
    Formula column_of;
    bool stores_values;  // S14, S15: column value, then row value, kept in vars (rounded to single)
};

Ext s4_row(Ext x, Ext t) { return sine(x + t) * x + 12; }
Ext s4_column(Ext x, Ext t) { return sine(x) * cosine(x + t) * 19 + 20; }
Ext s14_row(Ext a, Ext) { return cosine(a) * 9 + 12; }
Ext s15_row(Ext a, Ext t) { return sine(a - t) * 9 + 12; }
Ext swinging_column(Ext a, Ext t) { return cosine(a + t) * 13 + 17; }  // S14, S15

constexpr Orbit s4_orbit{s4_row, s4_column, false};
constexpr Orbit s14_orbit{s14_row, swinging_column, true};
constexpr Orbit s15_orbit{s15_row, swinging_column, true};

constexpr auto square = cp437("■");
constexpr auto blank = cp437(" ");
constexpr auto swinging_text = cp437(" ■█■ ");  // its blank ends wipe the cell a copy leaves sideways

// One print of the figure: the point `index` at `time`.
inline void print_at(const Orbit& orbit, Ext index, Ext time, std::string_view text) {
    ShowVariables& vars = show_state().vars;
    if (orbit.stores_values) {
        vars.column_value = to_single(orbit.column_of(index, time));
        vars.pair_counter = to_single(orbit.row_of(index, time));
        const int row = round_int(vars.pair_counter);
        const int column = round_int(vars.column_value);
        move_cursor(row, column);
    } else {
        const Ext row_value = orbit.row_of(index, time);
        const Ext column_value = orbit.column_of(index, time);
        const int row = round_int(row_value);
        const int column = round_int(column_value);
        move_cursor(row, column);
    }
    print_line(text);
}

// S14 and S15: t is the frame loop's variable; 58 copies of the text per frame.
void swinging_frames(const Orbit& orbit, const Loop& frames) {
    ShowVariables& vars = show_state().vars;
    const Constants& constants = show_state().constants;
    const Loop& points = constants.orbit_points;
    for (vars.t = frames.from; vars.t <= frames.to; vars.t = vars.t + frames.step) {
        loop_pass();
        for (vars.angle = points.from; vars.angle <= points.to; vars.angle = vars.angle + points.step) {
            loop_pass();
            print_at(orbit, vars.angle, vars.t, swinging_text.view());
        }
    }
}

}  // namespace

// Each square is followed by a blank on the cell the same x had at t + lag.
void s4_frame() {
    ShowVariables& vars = show_state().vars;
    const Constants& constants = show_state().constants;
    const TimedScene& s4 = constants.s4;
    for (vars.x = s4.sweep.from; vars.x <= s4.sweep.to; vars.x = vars.x + s4.sweep.step) {
        loop_pass();
        print_at(s4_orbit, vars.x, vars.t, square.view());
        print_at(s4_orbit, vars.x, Ext(vars.t) + s4.lag, blank.view());  // lag is negative; never stored
    }
}

void s14_orbits() { swinging_frames(s14_orbit, show_state().constants.s14_frames); }
void s15_orbits() { swinging_frames(s15_orbit, show_state().constants.s15_frames); }
