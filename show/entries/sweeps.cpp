// SPDX-License-Identifier: MIT
#include "show/entries/sweeps.h"

#include "scenes/sweeps.h"
#include "scenes/text_screens.h"
#include "scenes/tunes.h"
#include "services/numbers.h"
#include "services/screen_services.h"
#include "services/sound_services.h"
#include "state/show_state.h"

// Each sweep scene: its loops for both programs, its curve and the calls
// around its frames. A curve's formulas read left to right in extended
// precision, `time` being the scene's time (S6: its phase) or the lagged time.

namespace {

Ext swinging_x(Ext x, Ext t) { return sine(x + t) * x + 160; }  // S6, S8 to S11

}  // namespace

// S3: banded dots over what the transition left. ------------------------------

constexpr PerProgram<TimedScene> s3_timing{
    .vorlan     = {.time_step = 0.05f, .limit = 10, .sweep = {.from = 0, .to = 10, .step = 0.005f}, .lag = -0.2f},
    .vorlan_alt = {.time_step = 0.1f,  .limit = 10, .sweep = {.from = 0, .to = 10, .step = 0.01f},  .lag = -0.2f},
};

namespace {

Ext s3_x(Ext x, Ext t) { return sine(x + t) * 100 + 160; }
Ext s3_y(Ext x, Ext t) { return tangent(sine(x) * x) * sine(t) * x + 100; }
constexpr Curve s3_curve{s3_x, s3_y, banded, false, false};

int64_t s3_body() { return run_timed(show_state().constants.s3, s3_frame); }

}  // namespace

void s3_frame() { sweep_frame(s3_curve, show_state().constants.s3); }
// Cleared by S4 (after a set_colors, so S4's first frame may still show it);
// the band colour that S19 reads is settled from the last erased point.
constexpr SceneEntry s3_scene{.body = s3_body, .unseen_from = 5};

// S6: no time and no end test; the phase v takes the place of t. --------------

constexpr PerProgram<S6Constants> s6_constants{
    .vorlan     = {.phase = {.from = 180, .to = 200, .step = 0.1f}, .sweep = {.from = 0, .to = 120, .step = 1}, .lag = -1},
    .vorlan_alt = {.phase = {.from = 180, .to = 200, .step = 0.1f}, .sweep = {.from = 0, .to = 120, .step = 1}, .lag = -1},
};

namespace {

Ext s6_y(Ext x, Ext) { return sine(x) * cosine(x) * x + 80; }
constexpr Curve s6_curve{swinging_x, s6_y, 3, true, true};

void s6_prelude() { play_music(tune_3); }
int64_t s6_body() {
    s6_sweep();
    return untimed;
}

}  // namespace

void s6_sweep() {
    ShowVariables& vars = show_state().vars;
    const Constants& constants = show_state().constants;
    const Loop& phase = constants.s6_phase;
    for (vars.v = phase.from; vars.v <= phase.to; vars.v = vars.v + phase.step) {
        loop_pass();
        pair_sweep(s6_curve, constants.s6_sweep, vars.v, constants.s6_lag);
    }
}
constexpr SceneEntry s6_scene{.prelude = s6_prelude, .body = s6_body};

// S8: under the credit rows, in the bordered viewport it sets for the rest. ---

constexpr PerProgram<TimedScene> s8_timing{
    .vorlan     = {.time_step = 0.05f, .limit = 10, .sweep = {.from = 0, .to = 90, .step = 0.05f}, .lag = -0.2f},
    .vorlan_alt = {.time_step = 0.1f,  .limit = 10, .sweep = {.from = 0, .to = 90, .step = 0.1f},  .lag = -0.2f},
};

namespace {

Ext s8_y(Ext x, Ext) { return sine(x) * cosine(x) * x + 100; }
constexpr Curve s8_curve{swinging_x, s8_y, 3, false, true};

void s8_prelude() {
    clear_screen();
    credit_rows();
    set_viewport(1, 8, 310, 191, not_given, 1);
    set_colors(2, 1);
}
int64_t s8_body() { return run_timed(show_state().constants.s8, s8_frame); }

}  // namespace

void s8_frame() { sweep_frame(s8_curve, show_state().constants.s8); }
// S9 clears the viewport before it charges anything; nothing is drawn outside it.
constexpr SceneEntry s8_scene{.prelude = s8_prelude, .body = s8_body, .unseen_from = 9};

// S9 ---------------------------------------------------------------------------

constexpr PerProgram<TimedScene> s9_timing{
    .vorlan     = {.time_step = 0.05f, .limit = 10, .sweep = {.from = 0, .to = 90, .step = 0.05f}, .lag = -0.2f},
    .vorlan_alt = {.time_step = 0.1f,  .limit = 10, .sweep = {.from = 0, .to = 90, .step = 0.1f},  .lag = -0.2f},
};

namespace {

Ext s9_y(Ext x, Ext) { return sine(x) * tangent(x) * 200 + 100; }
constexpr Curve s9_curve{swinging_x, s9_y, 3, false, true};

void s9_prelude() { clear_screen(); }
int64_t s9_body() { return run_timed(show_state().constants.s9, s9_frame); }

}  // namespace

void s9_frame() { sweep_frame(s9_curve, show_state().constants.s9); }
constexpr SceneEntry s9_scene{.prelude = s9_prelude, .body = s9_body, .unseen_from = 10};  // as S8's

// S10 --------------------------------------------------------------------------

constexpr PerProgram<TimedScene> s10_timing{
    .vorlan     = {.time_step = 0.1f, .limit = 10, .sweep = {.from = 0, .to = 90, .step = 0.03f}, .lag = -0.2f},
    .vorlan_alt = {.time_step = 0.1f, .limit = 10, .sweep = {.from = 0, .to = 90, .step = 0.1f},  .lag = -0.2f},
};

namespace {

Ext s10_y(Ext x, Ext) { return tangent(x) * cosine(x) * 200 + 100; }
constexpr Curve s10_curve{swinging_x, s10_y, 3, false, true};

void s10_prelude() { clear_screen(); }
int64_t s10_body() { return run_timed(show_state().constants.s10, s10_frame); }

}  // namespace

void s10_frame() { sweep_frame(s10_curve, show_state().constants.s10); }
// S11, S12 and S13 draw over it; S14 clears the viewport after its tune has started.
constexpr SceneEntry s10_scene{.prelude = s10_prelude, .body = s10_body, .unseen_from = 15};

// S11: drawn over S10's picture, in colour 2 on a new palette. ----------------

constexpr PerProgram<TimedScene> s11_timing{
    .vorlan     = {.time_step = 0.1f, .limit = 10, .sweep = {.from = 0, .to = 100, .step = 0.03f}, .lag = -0.1f},
    .vorlan_alt = {.time_step = 0.1f, .limit = 10, .sweep = {.from = 0, .to = 100, .step = 0.1f},  .lag = -0.1f},
};

namespace {

Ext s11_y(Ext x, Ext t) { return sine(x) * cosine(x + t) * 200 + 100; }
constexpr Curve s11_curve{swinging_x, s11_y, 2, false, false};

void s11_prelude() {
    set_colors(3, 0);
    play_music(tune_1);
}
int64_t s11_body() { return run_timed(show_state().constants.s11, s11_frame); }

}  // namespace

void s11_frame() { sweep_frame(s11_curve, show_state().constants.s11); }
constexpr SceneEntry s11_scene{.prelude = s11_prelude, .body = s11_body, .unseen_from = 15};  // as S10's

// S19: the last scene, banded like S3, over what S18 left. --------------------

constexpr PerProgram<TimedScene> s19_timing{
    .vorlan     = {.time_step = 0.02f, .limit = 14, .sweep = {.from = 0, .to = 100, .step = 0.05f}, .lag = -0.1f},
    .vorlan_alt = {.time_step = 0.1f,  .limit = 10, .sweep = {.from = 0, .to = 100, .step = 0.1f},  .lag = -0.1f},
};

namespace {

Ext s19_x(Ext x, Ext t) { return sine(x * 2 + t) * 100 + 160; }
Ext s19_y(Ext x, Ext) { return sine(power(x, 2)) * x * 5 + 100; }
constexpr Curve s19_curve{s19_x, s19_y, banded, false, true};

int64_t s19_body() { return run_timed(show_state().constants.s19, s19_frame); }

}  // namespace

void s19_frame() { sweep_frame(s19_curve, show_state().constants.s19); }
constexpr SceneEntry s19_scene{.body = s19_body};
