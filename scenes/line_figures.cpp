#include "scenes/line_figures.h"

#include "services/numbers.h"
#include "services/screen_services.h"
#include "show/state.h"

// The three line figures are one family: a loop of x draws one line per pass,
// its end points computed from x and a time. S12 and S13 animate it: a frame
// loop of t draws each x's line at t and then, in colour 0, the line the same x
// drew at t + lag, so only a short band of recent lines stays. S5 is the plain
// loop, without time, in colour 0. What differs is the four end-point formulas
// (below), the colour and the loops (in `constants`).
//
// Coordinates are formed in extended precision and rounded to single only as
// they are passed to draw_line; the lagged time is never stored.

namespace {

using Coordinate = Ext (*)(Ext x, Ext time);

struct Figure {
    Coordinate x1, y1, x2, y2;
    int colour;  // of the line at the current time; its lagged line is drawn in 0
};

Ext zero(Ext, Ext) { return 0; }
Ext row(Ext x, Ext) { return x; }
Ext right_edge(Ext, Ext) { return 319; }

Ext s12_x1(Ext, Ext t) { return cosine(t) * 100 + 60; }
Ext s12_y1(Ext x, Ext t) { return square_root(t) * x; }
Ext s12_x2(Ext x, Ext) { return cosine(x) * 100 + 200; }
Ext s12_y2(Ext x, Ext t) { return sine(t) * x; }

Ext s13_x1(Ext, Ext t) { return cosine(t) * 120 + 100; }
Ext s13_y1(Ext x, Ext) { return sine(x) * 100 + 100; }
Ext s13_x2(Ext x, Ext) { return cosine(x) * 100 + 100; }
Ext s13_y2(Ext, Ext t) { return cosine(t) * 100 + 100; }

constexpr Figure s5_figure{zero, row, right_edge, row, 0};
constexpr Figure s12_figure{s12_x1, s12_y1, s12_x2, s12_y2, default_colour};
constexpr Figure s13_figure{s13_x1, s13_y1, s13_x2, s13_y2, default_colour};

// The end points are computed in the order written: first point, then second.
inline void draw_figure_line(const Figure& figure, Ext x, Ext time, int colour) {
    const float x1 = to_single(figure.x1(x, time));
    const float y1 = to_single(figure.y1(x, time));
    const float x2 = to_single(figure.x2(x, time));
    const float y2 = to_single(figure.y2(x, time));
    draw_line(x1, y1, x2, y2, colour);
}

// S12's line loop is fixed; S13's grows with t, its limit set once per frame.
Loop s12_lines_of_frame() { return show_state().constants.s12_lines; }
Loop s13_lines_of_frame() {
    ShowVariables& vars = show_state().vars;
    const Constants& constants = show_state().constants;
    vars.net_limit = to_single(Ext(constants.s13_net_base) + vars.t);
    return Loop{0, vars.net_limit, 1};
}

void animate(const Figure& figure, const Loop& frames, float lag, Loop (*lines_of_frame)()) {
    ShowVariables& vars = show_state().vars;
    for (vars.t = frames.from; vars.t <= frames.to; vars.t = vars.t + frames.step) {
        loop_pass();
        const Loop lines = lines_of_frame();
        for (vars.x = lines.from; vars.x <= lines.to; vars.x = vars.x + lines.step) {
            loop_pass();
            draw_figure_line(figure, vars.x, vars.t, figure.colour);
            draw_figure_line(figure, vars.x, Ext(vars.t) + lag, 0);  // lag is negative
        }
    }
}

}  // namespace

// The rows 9..190 between S4's two lines, each blanked many times over, top to bottom.
void s5_wipe() {
    ShowVariables& vars = show_state().vars;
    const Constants& constants = show_state().constants;
    const Loop& rows = constants.s5_wipe;
    for (vars.x = rows.from; vars.x <= rows.to; vars.x = vars.x + rows.step) {
        loop_pass();
        draw_figure_line(s5_figure, vars.x, 0, s5_figure.colour);
    }
}

void s12_web() { animate(s12_figure, show_state().constants.s12_frames, show_state().constants.s12_lag, s12_lines_of_frame); }
void s13_net() { animate(s13_figure, show_state().constants.s13_frames, show_state().constants.s13_lag, s13_lines_of_frame); }
