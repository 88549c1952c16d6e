// SPDX-License-Identifier: MIT
#include "show/entries/first_screens.h"

#include "scenes/text_screens.h"
#include "scenes/tunes.h"
#include "services/program.h"
#include "services/screen_services.h"
#include "services/sound_services.h"
#include "state/show_state.h"
#include "show/transition.h"

// What follows each of these pictures is paced by the sound queue: the
// transition's silences wait behind the tone or tune queued just before it.
// The transition leaves a picture of its own, logged under its own name.

namespace {

void transition_then_picture(const char* name) {
    transition();
    scene_picture(name);
}

}  // namespace

// S0: the opening words; the background colour changes before every row. -----

namespace {

void s0_prelude() { set_screen_mode(1); }
int64_t s0_body() {
    opening_screen();
    return untimed;
}
void s0_after_picture() {
    sound_tone(0, 50);  // the finished screen stands while this silence runs out
    show_state().vars.phase = 8.8f;
    transition_then_picture("S0-transition");
    clear_screen();
}

}  // namespace

constexpr SceneEntry s0_scene{.prelude = s0_prelude, .body = s0_body, .after_picture = s0_after_picture};

// S1: the half-block art. -----------------------------------------------------

namespace {

int64_t s1_body() {
    art_screen();
    return untimed;
}
void s1_after_picture() {
    play_music(tune_1);
    transition_then_picture("S1-transition");  // phase is still 8.8
    clear_screen();
}

}  // namespace

constexpr SceneEntry s1_scene{.body = s1_body, .after_picture = s1_after_picture};

// S2: the long message, from row 10, column 10. ------------------------------

namespace {

void s2_prelude() {
    set_colors(2, 1);
    move_cursor(10, 10);
}
int64_t s2_body() {
    message_screen();
    return untimed;
}
void s2_after_picture() {
    show_state().vars.phase = 11.8f;
    busy_pause();
    play_music(tune_2);
    transition_then_picture("S2-transition");  // and S3 draws over what it leaves
}

}  // namespace

constexpr SceneEntry s2_scene{.prelude = s2_prelude, .body = s2_body, .after_picture = s2_after_picture};
