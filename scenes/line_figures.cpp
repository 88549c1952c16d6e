// SPDX-License-Identifier: MIT
#include "scenes/line_figures.h"

#include "services/screen_services.h"
#include "state/show_state.h"

void draw_figure_line(const Figure& figure, Ext x, Ext time, int colour) {
    // Named locals fix the order of evaluation, which C++ leaves open for function arguments.
    const float x1 = to_single(figure.x1(x, time));
    const float y1 = to_single(figure.y1(x, time));
    const float x2 = to_single(figure.x2(x, time));
    const float y2 = to_single(figure.y2(x, time));
    draw_line(x1, y1, x2, y2, colour);
}

void animate_figure(const Figure& figure, const Loop& frames, float lag, Loop (*lines_of_frame)()) {
    ShowVariables& vars = show_state().vars;
    // After the loop vars.t holds the first value past frames.to, not the last time drawn.
    for (vars.t = frames.from; vars.t <= frames.to; vars.t = vars.t + frames.step) {
        loop_pass();
        const Loop lines = lines_of_frame();
        for (vars.x = lines.from; vars.x <= lines.to; vars.x = vars.x + lines.step) {
            loop_pass();
            draw_figure_line(figure, vars.x, vars.t, figure.colour);
            // Drawn second, so colour 0 wins wherever the two lines share pixels. Widening t first
            // keeps the sum unrounded.
            draw_figure_line(figure, vars.x, Ext(vars.t) + lag, 0);  // lag is negative
        }
    }
}
