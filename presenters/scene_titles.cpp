// SPDX-License-Identifier: MIT
#include "presenters/scene_titles.h"

namespace {

// Turns a scene's number into fixed text by position, so the order here is the numbering: entry 8
// gives "credit line and closing greeting".
constexpr const char* titles[] = {
    "opening screen",
    "art screen of 20 rows",
    "the long message",
    "dot-pair sweep over the transition's band and bars",
    "greeting rows between two lines",
    "wipe",
    "a text row reprinted over a dot-pair sweep",
    "five logo rows",
    "credit line and closing greeting",
    "dot-pair sweep in the cleared viewport",
    "dot-pair sweep in the cleared viewport",
    "dot-pair sweep in new colours over S10's picture",
    "line web over S11's picture",
    "line nets over S12's picture",
    "orbiting text",
    "orbiting text again",
    "block-word screen",
    "random-tone finale",
    "closing letters THE and END",
    "dot-pair sweep over the letters",
};
// Stops the build when the list and the scene count part ways; scene_title's range check relies on
// the two being equal.
static_assert(sizeof titles / sizeof titles[0] == show_scene_count);

}  // namespace

const char* scene_title(int scene) { return scene >= 0 && scene < show_scene_count ? titles[scene] : ""; }

// A number out of range still gives a name, its number and a trailing space: "S20 ".
std::string scene_chapter_name(int scene) { return "S" + std::to_string(scene) + " " + scene_title(scene); }
