// SPDX-License-Identifier: MIT
#include "show/entries/line_figures.h"

#include "scenes/line_figures.h"
#include "services/numbers.h"
#include "services/screen_services.h"
#include "state/show_state.h"

// Each line-figure scene: its loops for both programs, its four end-point
// formulas of x and a time, and the calls around them.

// S5: the rows 9..190 between S4's two lines, blanked top to bottom. ----------

constexpr PerProgram<Loop> s5_rows{
    .vorlan     = {.from = 9, .to = 190, .step = 0.0003f},
    .vorlan_alt = {.from = 9, .to = 190, .step = 0.001f},
};

namespace {

Ext zero(Ext, Ext) { return 0; }
Ext row(Ext x, Ext) { return x; }
Ext right_edge(Ext, Ext) { return 319; }
constexpr Figure s5_figure{zero, row, right_edge, row, 0};

int64_t s5_body() {
    s5_wipe();
    return untimed;
}

}  // namespace

// Each row is blanked many times over.
void s5_wipe() {
    ShowVariables& vars = show_state().vars;
    const Constants& constants = show_state().constants;
    const Loop& rows = constants.s5_wipe;
    for (vars.x = rows.from; vars.x <= rows.to; vars.x = vars.x + rows.step) {
        loop_pass();
        draw_figure_line(s5_figure, vars.x, 0, s5_figure.colour);
    }
}
constexpr SceneEntry s5_scene{.body = s5_body};

// S12: the web; the same lines every frame. -----------------------------------

constexpr PerProgram<S12Constants> s12_constants{
    .vorlan     = {.frames = {.from = 10, .to = 30, .step = 0.1f}, .lines = {.from = 0, .to = 20, .step = 0.3f}, .lag = -0.3f},
    .vorlan_alt = {.frames = {.from = 1,  .to = 50, .step = 0.1f}, .lines = {.from = 0, .to = 50, .step = 1},    .lag = -0.1f},
};

namespace {

Ext s12_x1(Ext, Ext t) { return cosine(t) * 100 + 60; }
Ext s12_y1(Ext x, Ext t) { return square_root(t) * x; }
Ext s12_x2(Ext x, Ext) { return cosine(x) * 100 + 200; }
Ext s12_y2(Ext x, Ext t) { return sine(t) * x; }
constexpr Figure s12_figure{s12_x1, s12_y1, s12_x2, s12_y2, default_colour};

Loop s12_lines_of_frame() { return show_state().constants.s12_lines; }

int64_t s12_body() {
    s12_web();
    return untimed;
}

}  // namespace

void s12_web() { animate_figure(s12_figure, show_state().constants.s12_frames, show_state().constants.s12_lag, s12_lines_of_frame); }
constexpr SceneEntry s12_scene{.body = s12_body};

// S13: the net; its line loop grows with t. -----------------------------------

constexpr PerProgram<S13Constants> s13_constants{
    .vorlan     = {.frames = {.from = 1, .to = 20, .step = 0.03f}, .net_base = 10, .lag = -0.3f},
    .vorlan_alt = {.frames = {.from = 1, .to = 20, .step = 0.1f},  .net_base = 10, .lag = -0.1f},
};

namespace {

Ext s13_x1(Ext, Ext t) { return cosine(t) * 120 + 100; }
Ext s13_y1(Ext x, Ext) { return sine(x) * 100 + 100; }
Ext s13_x2(Ext x, Ext) { return cosine(x) * 100 + 100; }
Ext s13_y2(Ext, Ext t) { return cosine(t) * 100 + 100; }
constexpr Figure s13_figure{s13_x1, s13_y1, s13_x2, s13_y2, default_colour};

// The limit is set once per frame, in the show's variable.
Loop s13_lines_of_frame() {
    ShowVariables& vars = show_state().vars;
    const Constants& constants = show_state().constants;
    vars.net_limit = to_single(Ext(constants.s13_net_base) + vars.t);
    return Loop{0, vars.net_limit, 1};
}

void s13_prelude() { set_screen_mode(1); }  // already selected: changes nothing, the viewport stays
int64_t s13_body() {
    s13_net();
    return untimed;
}

}  // namespace

void s13_net() { animate_figure(s13_figure, show_state().constants.s13_frames, show_state().constants.s13_lag, s13_lines_of_frame); }
constexpr SceneEntry s13_scene{.prelude = s13_prelude, .body = s13_body};
