// SPDX-License-Identifier: MIT
#include "show/show_length.h"

#include <cmath>
#include <cstring>

namespace {

// Scene starts in input clocks, S0 .. S19 and the end. Remade by the test
// ShowLength.TableIsWhatTheShowRuns, which prints the current table when it differs.
// clang-format off
constexpr SceneStarts vorlan_at_1{{0, 16754920, 35992626, 59646949, 68768938, 114008523, 131322425, 156011848, 167097999, 174303498, 181506292, 187510088, 199556754, 207670970, 214173400, 271290744, 328408088, 328420258, 339571700, 339578936, 371505897}};
constexpr SceneStarts vorlan_fast{{0, 7164199, 17082663, 31955238, 31957454, 31968485, 31972861, 42560110, 53374324, 53376078, 53377831, 53379292, 64192091, 64194071, 64195659, 75020631, 85838167, 85838170, 102418436, 102418437, 102426194}};
constexpr SceneStarts alt_at_1{{0, 9165489, 20813764, 35685163, 37966160, 49409357, 54611344, 79300767, 85827718, 87634221, 89438020, 91241818, 98622488, 115247368, 117189877, 139818158, 185323023, 185333193, 196484635, 196490263, 198773540}};
constexpr SceneStarts alt_fast{{0, 7162346, 17080810, 31953386, 31953940, 31956730, 31958045, 42560110, 53373211, 53373650, 53374089, 53374528, 64190955, 64195013, 64195488, 75012214, 85835333, 85835335, 102418436, 102418437, 102418992}};
// clang-format on

InputClocks scene_length(const SceneStarts& starts, int scene) { return starts.at[scene + 1] - starts.at[scene]; }

}  // namespace

const SceneStarts& show_scene_starts(const Constants& set, bool fast) {
    const bool alt = std::strcmp(set.program, "vorlan-alt") == 0;
    if (alt) return fast ? alt_fast : alt_at_1;
    return fast ? vorlan_fast : vorlan_at_1;
}

InputClocks show_length(const Constants& set, double speed, int first, int last) {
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
        const double compute = (at_1 - at_fast) / shrink;
        const double wait = at_1 - compute;
        const double length = wait + compute / speed;
        if (length > 0) total += length;
    }
    return static_cast<InputClocks>(std::llround(total));
}
