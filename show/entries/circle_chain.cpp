// SPDX-License-Identifier: MIT
#include "show/entries/circle_chain.h"

#include "scenes/text_screens.h"
#include "scenes/tunes.h"
#include "services/keys.h"
#include "services/numbers.h"
#include "services/screen_services.h"
#include "services/sound_services.h"
#include "state/show_state.h"

// S7: the logo, then sweeps of circle pairs until the pair counter passes its
// limit (or a key is pressed); each sweep is one frame.

constexpr PerProgram<S7Constants> s7_constants{
    .vorlan     = {.sweep = {.from = 0, .to = 2, .step = 0.002f}, .lag = -0.1f, .pair_limit = 120},
    .vorlan_alt = {.sweep = {.from = 0, .to = 2, .step = 0.01f},  .lag = -0.1f, .pair_limit = 120},
};

namespace {

void s7_prelude() {
    clear_screen();
    show_state().vars.pair_counter = 0;
    set_colors(1);
    logo_rows();
    play_music(tune_4);
}

int64_t s7_body() {
    ShowVariables& vars = show_state().vars;
    const Constants& constants = show_state().constants;
    int64_t frames = 0;
    key_tests_ahead(true);
    do {
        circle_chain_sweep();
        ++frames;
    } while (!scene_done(vars.pair_counter, constants.s7_pair_limit));
    key_tests_ahead(false);
    return frames;
}

}  // namespace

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
constexpr SceneEntry s7_scene{.prelude = s7_prelude, .body = s7_body};
