// SPDX-License-Identifier: MIT
#include "show/entries/closing.h"

#include "scenes/text_screens.h"
#include "scenes/tunes.h"
#include "services/screen_services.h"
#include "state/show_state.h"

// S16: the block word, printed on from the cursor S15 left. -------------------

namespace {

int64_t s16_body() {
    block_word_screen();
    return untimed;
}

}  // namespace

constexpr SceneEntry s16_scene{.body = s16_body};

// S17: random tones in four registers; the picture stays S16's. --------------

namespace {

int64_t s17_body() {
    random_tone_finale();
    return untimed;
}

}  // namespace

constexpr SceneEntry s17_scene{.body = s17_body};

// S18: THE and END; vorlan clears the screen first, vorlan-alt prints over S16's.

constexpr PerProgram<bool> s18_clears_first{.vorlan = true, .vorlan_alt = false};

namespace {

void s18_prelude() {
    if (show_state().constants.s18_clears_first) {
        clear_screen();
        set_colors(0, 0);
    }
}
int64_t s18_body() {
    closing_letters();
    return untimed;
}

}  // namespace

constexpr SceneEntry s18_scene{.prelude = s18_prelude, .body = s18_body};
