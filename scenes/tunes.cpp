// SPDX-License-Identifier: MIT
#include "scenes/tunes.h"

#include "services/numbers.h"
#include "services/sound_services.h"
#include "state/show_state.h"

// Tempo 255, quarter notes: 0.239 s a note, 9.1 s a tune. Tunes 2 and 3 change
// single notes of tune 1; tune 4 opens an octave higher.
const std::string_view tune_1 =
    "MB T255 O1 a c a a a g g g e g g e o1 b a b e e o2 c a o1 a f a e g a e g o2 c a o1 a f a e g f a e g";
const std::string_view tune_2 =
    "MB T255 O1 f a a g e e f a e g a e o1 b a b e e o2 c a o1 a f a e g a e g o2 c a o1 a f a e g f a e g";
const std::string_view tune_3 =
    "MB T255 O1 b c a a a b g g e g b e o1 b a b e e o2 c a o1 b f a e g b e g o2 c a o1 b f a e g b a e g";
const std::string_view tune_4 =
    "MB T255 O2 a c a a a g g g e g g e o1 b a b e e o2 c a o1 a f a e g a e g o2 c a o1 a f a e g f a e g";

namespace {

// Drawn f = random_unit() * scale, drawn again while f < low or f > high.
struct Register {
    float scale, low, high;
};
constexpr Register registers[] = {{10000, 5000, 20000}, {10000, 1000, 5000}, {1000, 100, 1000}, {100, 37, 100}};

}  // namespace

void random_tone_finale() {
    ShowVariables& vars = show_state().vars;
    for (const Register& r : registers) {
        for (vars.x = 0; vars.x <= 50; vars.x = vars.x + 1) {
            loop_pass();
            for (;;) {
                vars.pair_counter = to_single(Ext(random_unit()) * r.scale);
                bool below = vars.pair_counter < r.low;   // both tests are always made
                bool above = vars.pair_counter > r.high;
                if (!below && !above) break;
            }
            sound_tone(round_int(vars.pair_counter), 1);
        }
    }
}
