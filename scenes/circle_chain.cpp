#include "scenes/circle_chain.h"

#include "services/numbers.h"
#include "services/screen_services.h"
#include "show/state.h"

// A coloured circle moves along a quarter ellipse with a shrinking radius; the
// background circle goes round where the centre was a little earlier, with a
// radius of its own, so the coloured circles are cut but stay as a chain.
void circle_chain_sweep() {
    ShowVariables& vars = show_state().vars;
    const Constants& constants = show_state().constants;
    const Loop& sweep = constants.s7_sweep;
    for (vars.angle = sweep.from; vars.angle <= sweep.to; vars.angle = vars.angle + sweep.step) {
        loop_pass();
        const Ext a = vars.angle;
        draw_circle(to_single(sine(a) * 100 + 100), to_single(cosine(a) * 50 + 150), to_single(sine(a + 1) * 100 + 10), 2);
        const Ext u = a + constants.s7_lag;  // never stored: not rounded to single
        draw_circle(to_single(sine(u) * 100 + 100), to_single(cosine(u) * 50 + 150), to_single(sine(u) * 100 + 10), 0);
        vars.pair_counter = vars.pair_counter + 1;
    }
}
