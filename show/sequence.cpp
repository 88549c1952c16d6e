// SPDX-License-Identifier: MIT
#include "show/sequence.h"

#include <cstdio>
#include <iterator>

#include "services/program.h"
#include "show/entries/circle_chain.h"
#include "show/entries/closing.h"
#include "show/entries/first_screens.h"
#include "show/entries/line_figures.h"
#include "show/entries/orbits.h"
#include "show/entries/sweeps.h"

namespace {

// The show in order: an entry's index is its scene number.
constexpr const SceneEntry* show_scenes[] = {
    &s0_scene,  &s1_scene,  &s2_scene,  &s3_scene,  &s4_scene,  &s5_scene,  &s6_scene,
    &s7_scene,  &s8_scene,  &s9_scene,  &s10_scene, &s11_scene, &s12_scene, &s13_scene,
    &s14_scene, &s15_scene, &s16_scene, &s17_scene, &s18_scene, &s19_scene,
};
static_assert(std::size(show_scenes) == 20);

// One scene, and its span in the log book: when it began, the picture its body
// left (named S<number>; what follows the picture logs its own) and its frames.
void run_scene(int scene, const SceneEntry& entry) {
    scene_begin(scene);
    const InputClocks start = show_time();
    if (entry.prelude) entry.prelude();
    const bool unseen = before_stretch_of(entry.unseen_from);
    if (unseen) figures_are(Figures::unseen);
    const int64_t frames = entry.body();
    if (unseen) figures_are(Figures::seen);
    char name[8];
    std::snprintf(name, sizeof name, "S%d", scene);
    const uint64_t digest = scene_picture(name);
    if (entry.after_picture) entry.after_picture();
    scene_end(scene, start, frames, digest);
}

}  // namespace

void run_scenes() {
    for (int scene = 0; const SceneEntry* entry : show_scenes) run_scene(scene++, *entry);
    end_program();
}
