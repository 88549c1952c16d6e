// SPDX-License-Identifier: MIT
#include "show/entries/orbits.h"

#include "scenes/cp437.h"
#include "scenes/orbits.h"
#include "scenes/text_screens.h"
#include "scenes/tunes.h"
#include "services/numbers.h"
#include "services/screen_services.h"
#include "services/sound_services.h"
#include "state/show_state.h"

// Each orbit scene: its loops for both programs, its pair of formulas (row
// value, column value of a point index and a time) and the calls around them.

// S4: a swarm of squares between the greeting rows and two lines. -------------

constexpr PerProgram<TimedScene> s4_timing{
    .vorlan     = {.time_step = 0.01f, .limit = 20, .sweep = {.from = 0, .to = 9, .step = 0.05f}, .lag = -0.1f},
    .vorlan_alt = {.time_step = 0.02f, .limit = 20, .sweep = {.from = 0, .to = 9, .step = 0.1f},  .lag = -0.1f},
};

namespace {

Ext s4_row(Ext x, Ext t) { return sine(x + t) * x + 12; }
Ext s4_column(Ext x, Ext t) { return sine(x) * cosine(x + t) * 19 + 20; }
constexpr Orbit s4_orbit{s4_row, s4_column, false};

constexpr auto square = cp437("■");
constexpr auto blank = cp437(" ");

void s4_prelude() {
    set_colors(2, 1);
    clear_screen();
    greeting_rows();
    draw_line(0, 8, 319, 8, 2);
    draw_line(0, 191, 319, 191, 1);
}
int64_t s4_body() { return run_timed(show_state().constants.s4, s4_frame); }

}  // namespace

// Each square is followed by a blank on the cell the same x had at t + lag.
void s4_frame() {
    ShowVariables& vars = show_state().vars;
    const Constants& constants = show_state().constants;
    const TimedScene& s4 = constants.s4;
    for (vars.x = s4.sweep.from; vars.x <= s4.sweep.to; vars.x = vars.x + s4.sweep.step) {
        loop_pass();
        orbit_print(s4_orbit, vars.x, vars.t, square.view());
        orbit_print(s4_orbit, vars.x, Ext(vars.t) + s4.lag, blank.view());  // lag is negative; never stored
    }
}
// Its squares stay on rows 3 to 21 wherever they go (never a scroll), S6 moves
// the cursor before it prints, and S7 clears the screen before it charges anything.
constexpr SceneEntry s4_scene{.prelude = s4_prelude, .body = s4_body, .unseen_from = 7};

// S14 and S15: the swinging text at the same 58 point indices every frame.

constexpr PerProgram<Loop> orbit_points{
    .vorlan     = {.from = 1, .to = 115, .step = 2},
    .vorlan_alt = {.from = 1, .to = 115, .step = 2},
};

namespace {

Ext swinging_column(Ext a, Ext t) { return cosine(a + t) * 13 + 17; }  // S14, S15

}  // namespace

// S14: each copy keeps its row; the columns swing with t. --------------------

constexpr PerProgram<Loop> s14_frames{
    .vorlan     = {.from = 1, .to = 50, .step = 0.01f},
    .vorlan_alt = {.from = 1, .to = 50, .step = 0.03f},
};

namespace {

Ext s14_row(Ext a, Ext) { return cosine(a) * 9 + 12; }
constexpr Orbit s14_orbit{s14_row, swinging_column, true};

void s14_prelude() {
    play_music(tune_1);
    clear_screen();
    set_colors(1, 2);
}
int64_t s14_body() {
    s14_orbits();
    return untimed;
}

}  // namespace

void s14_orbits() { swinging_frames(s14_orbit, show_state().constants.s14_frames, show_state().constants.orbit_points); }
// Its copies stay inside the viewport on rows 3 to 21 (never a scroll), and S15
// clears the viewport after a set_colors and a tune, moving the cursor before each print.
constexpr SceneEntry s14_scene{.prelude = s14_prelude, .body = s14_body, .unseen_from = 16};

// S15: the rows move with t as well. -----------------------------------------

constexpr PerProgram<Loop> s15_frames{
    .vorlan     = {.from = 1, .to = 50,  .step = 0.01f},
    .vorlan_alt = {.from = 1, .to = 115, .step = 0.03f},
};

namespace {

Ext s15_row(Ext a, Ext t) { return sine(a - t) * 9 + 12; }
constexpr Orbit s15_orbit{s15_row, swinging_column, true};

void s15_prelude() {
    set_colors(1, 1);
    play_music(tune_1);
    clear_screen();
}
int64_t s15_body() {
    s15_orbits();
    return untimed;
}

}  // namespace

void s15_orbits() { swinging_frames(s15_orbit, show_state().constants.s15_frames, show_state().constants.orbit_points); }
constexpr SceneEntry s15_scene{.prelude = s15_prelude, .body = s15_body};
