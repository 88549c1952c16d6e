// SPDX-License-Identifier: MIT
#include "show/transition.h"

#include "services/numbers.h"
#include "services/screen_services.h"
#include "services/sound_services.h"
#include "services/program.h"
#include "state/show_state.h"

constexpr PerProgram<Loop> transition_band{
    .vorlan     = {.from = 0, .to = 200, .step = 0.003f},
    .vorlan_alt = {.from = 0, .to = 200, .step = 0.01f},
};

constexpr PerProgram<Loop> busy_pause_loop{
    .vorlan     = {.from = 0, .to = 100, .step = 0.0001f},
    .vorlan_alt = {.from = 0, .to = 100, .step = 0.001f},
};

void transition() {
    ShowVariables& vars = show_state().vars;
    const Constants& constants = show_state().constants;
    // Thirty steps paced by the sound service: each silence waits its turn in the
    // queue (behind S0's silence, or behind the tune just started).
    InputClocks start = show_time();
    for (vars.t = 1; vars.t <= 30; vars.t = vars.t + 1) {
        loop_pass();
        sound_tone(0, 2);
        print_line("");
        int k = round_int(vars.t);
        set_colors(k, 1, k);  // background k AND 15, palette k AND 1
    }
    part_done("colours and scroll", start);

    // The band's slices overlap many times per pixel row, so its edges come out smooth.
    start = show_time();
    const Loop& band = constants.transition_band;
    for (vars.x = band.from; vars.x <= band.to; vars.x = vars.x + band.step) {
        loop_pass();
        Ext x = vars.x;
        const float left = to_single(sine(x / 40 + vars.phase) * 60 + 200);
        const float right = to_single(sine(x / 40 + vars.phase) * 60 + 270);
        draw_line(left, vars.x, right, vars.x, default_colour);
        const float upper = to_single(x / 7 + 30);
        draw_line(40, upper, 80, upper, default_colour);
        const float lower = to_single(x / 7 + 130);
        draw_line(40, lower, 80, lower, default_colour);
    }
    part_done("band and bars", start);

    busy_pause();
}

void busy_pause() {
    ShowVariables& vars = show_state().vars;
    const Constants& constants = show_state().constants;
    // Its duration is its purpose, and nothing ever reads its product: every
    // pass charges what its three functions cost, but only the first pass (to
    // learn that cost) and the last (whose product X keeps) compute them. At
    // --speed host the pause is what the host spends, so every pass computes.
    InputClocks start = show_time();
    const Loop& pause = constants.busy_pause;
    int64_t passes = 0;
    for (float x = pause.from; x <= pause.to; x = x + pause.step) ++passes;
    const bool every_pass = show_paced_by_host();
    FineClocks pass_cost = 0;
    int64_t pass = 0;
    for (vars.x = pause.from; vars.x <= pause.to; vars.x = vars.x + pause.step) {
        loop_pass();
        ++pass;
        if (every_pass || pass == 1 || pass == passes) {
            const FineClocks before = costs_charged();
            vars.X = to_single(tangent(sine(cosine(vars.x))) * vars.x);
            pass_cost = costs_charged() - before;
        } else {
            charge_again(pass_cost);
        }
    }
    part_done("busy_pause", start);
}
