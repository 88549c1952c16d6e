// SPDX-License-Identifier: MIT
#include "show/show_length.h"

#include <cmath>

namespace {


// Works out how long a stretch of scenes lasts from two measured tables of scene starts, one for
// speed 1 and one for the fastest speed. show_length takes differences of starts at speed 1,
// divides them for slower speeds, and above 1 fits a fixed and a shrinking part to each scene.
InputClocks scene_length(const SceneStarts& starts, int scene) { return starts.at[scene + 1] - starts.at[scene]; }

}  // namespace

const SceneStarts& show_scene_starts(const Constants& set, bool fast) { return fast ? set.starts_fast : set.starts_at_1; }

InputClocks show_length(const Constants& set, double speed, int first, int last) {
    // The reads below go up to at[last + 1], so last must stay under show_scene_count. Written as
    // !(speed > 0), the test also turns away NaN.
    if (first < 0 || last >= show_scene_count || first > last || !(speed > 0)) return 0;
    const SceneStarts& slow = show_scene_starts(set, false);
    const SceneStarts& fast = show_scene_starts(set, true);
    if (speed == 1) return slow.at[last + 1] - slow.at[first];
    // Slower: the computing grows as 1/speed and the waits by less, so at_1 / speed bounds it.
    if (speed < 1) return static_cast<InputClocks>(std::llround(static_cast<double>(slow.at[last + 1] - slow.at[first]) / speed));
    // length(s) = wait + compute / s through length(1) and length(4096).
    const double shrink = 1 - 1 / show_length_fast_speed;
    double total = 0;
    for (int scene = first; scene <= last; ++scene) {
        const double at_1 = static_cast<double>(scene_length(slow, scene));
        const double at_fast = static_cast<double>(scene_length(fast, scene));
        // S0 of vorlan takes 16754920 clocks at speed 1 and 7164199 at the fastest: compute is
        // about 9593063, wait 7161857, and speed 2 gives about 11958388.
        const double compute = (at_1 - at_fast) / shrink;
        const double wait = at_1 - compute;
        const double length = wait + compute / speed;
        // The fitted wait can fall just below zero (about -38 clocks for S19 of vorlan), so a huge
        // speed could make a length negative.
        if (length > 0) total += length;
    }
    return static_cast<InputClocks>(std::llround(total));
}
