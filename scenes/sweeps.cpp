// SPDX-License-Identifier: MIT
#include "scenes/sweeps.h"

#include "scenes/text_screens.h"
#include "services/program.h"
#include "services/screen_services.h"
#include "state/show_state.h"

// Every formula is written as it reads, left to right, in extended precision:
// `time` is the scene's time (or S6's phase) or the lagged time, which is never
// rounded to single precision. Results are rounded only by the float store X
// or by plot's float parameters.

namespace {

// The y of this pass at `time`: for a y of x alone, the first frame's value,
// charged again at what computing it cost.
Ext y_at(const Curve& curve, int pass, Ext x, Ext time) {
    if (!curve.y_of_x_alone) return curve.y_of(x, time);
    SweepMemo& memo = show_state().sweep_memo;
    if (memo.curve != &curve) {
        memo.curve = &curve;
        memo.known = 0;
    }
    const float single_x = to_single(x);  // x is the loop variable: exactly a single
    if (pass < memo.known && memo.x[pass] == single_x) {
        charge_again(memo.cost[pass]);
        return memo.y[pass];
    }
    const FineClocks before = costs_charged();
    const Ext y = curve.y_of(x, time);
    if (pass == memo.known && pass < max_sweep_passes) {
        memo.x[pass] = single_x;
        memo.y[pass] = y;
        memo.cost[pass] = costs_charged() - before;
        ++memo.known;
    }
    return y;
}

// One pair step at the current x. The arguments of each plot are evaluated in
// the order written, x before y before the colour, as the show computes them.
inline void pair_step(const Curve& curve, int pass, float time, float lag) {
    ShowVariables& vars = show_state().vars;
    const Ext x = vars.x;
    const Ext now = time;
    const Ext lagged = Ext(time) + lag;  // lag is negative; u is never stored
    if (curve.colour == banded) {
        vars.X = to_single(curve.x_of(x, now));
        Ext y = y_at(curve, pass, x, now);
        plot(vars.X, to_single(y), round_int(vars.band_colour));
        vars.X = to_single(curve.x_of(x, lagged));
        y = y_at(curve, pass, x, lagged);
        plot(vars.X, to_single(y), 0);
        // The band: the next drawn point is bright when this erased one lies in 90 < X < 130.
        vars.band_colour = vars.X > 90 && vars.X < 130 ? 15 : 1;
    } else {
        Ext drawn_x = curve.x_of(x, now);
        Ext drawn_y = y_at(curve, pass, x, now);
        plot(to_single(drawn_x), to_single(drawn_y), curve.colour);
        Ext erased_x = curve.x_of(x, lagged);
        Ext erased_y = y_at(curve, pass, x, lagged);
        plot(to_single(erased_x), to_single(erased_y), 0);
    }
    if (curve.reprints_row) reprinted_row();
}

}  // namespace

void pair_sweep(const Curve& curve, const Loop& range, float time, float lag) {
    ShowVariables& vars = show_state().vars;
    int pass = 0;
    float last_x = 0;
    for (vars.x = range.from; vars.x <= range.to; vars.x = vars.x + range.step) {
        loop_pass();
        pair_step(curve, pass++, time, lag);
        last_x = vars.x;
    }
    if (curve.colour == banded && pass > 0 && figures_unseen()) {
        // S19 reads the band colour: the last erased point's X is worth computing
        // after all (charged already, in its pass).
        figures_are(Figures::recounted);
        vars.X = to_single(curve.x_of(last_x, Ext(time) + lag));
        vars.band_colour = vars.X > 90 && vars.X < 130 ? 15 : 1;
        figures_are(Figures::unseen);
    }
}

void sweep_frame(const Curve& curve, const TimedScene& scene) { pair_sweep(curve, scene.sweep, show_state().vars.t, scene.lag); }
