// SPDX-License-Identifier: MIT
#pragma once
// How long the show lasts when no key is pressed, known before it runs (the
// recorder's progress). Keys only shorten timed scenes, so it is an upper bound.
#include "state/constants.h"
#include "units/events.h"
#include "units/time.h"

// Scene starts in input clocks, S0 .. S19 and the end, measured from whole runs
// at speed 1, and at the fastest speed, where almost only the sound's own waits
// are left. Pinned by the test ShowLength.TableIsWhatTheShowRuns, which names
// the first figure that differs.
constexpr double show_length_fast_speed = 4096;
// clang-format off
constexpr PerProgram<SceneStarts> scene_starts_at_1{
    .vorlan = {{0, 16754920, 35992626, 59646949, 68768938, 114008523, 131322425, 156011848, 167097999, 174303498, 181506292, 187510088, 199556754, 207670970, 214173400, 271290744, 328408088, 328420258, 339571700, 339578936, 371505897}},
    .vorlan_alt = {{0, 9165489, 20813764, 35685163, 37966160, 49409357, 54611344, 79300767, 85827718, 87634221, 89438020, 91241818, 98622488, 115247368, 117189877, 139818158, 185323023, 185333193, 196484635, 196490263, 198773540}},
};
constexpr PerProgram<SceneStarts> scene_starts_fast{
    .vorlan = {{0, 7164199, 17082663, 31955238, 31957454, 31968485, 31972861, 42560110, 53374324, 53376078, 53377831, 53379292, 64192091, 64194071, 64195659, 75020631, 85838167, 85838170, 102418436, 102418437, 102426194}},
    .vorlan_alt = {{0, 7162346, 17080810, 31953386, 31953940, 31956730, 31958045, 42560110, 53373211, 53373650, 53374089, 53374528, 64190955, 64195013, 64195488, 75012214, 85835333, 85835335, 102418436, 102418437, 102418992}},
};
// clang-format on

// The program's table (its Constants hold it).
const SceneStarts& show_scene_starts(const Constants& set, bool fast);

// Show time from the start of scene `first` to the end of scene `last`
// (0..19, first <= last) at --speed `speed`; 0 when first or last is out of range.
// Exact at speed 1 and 4096. Faster than 1, each scene is taken as a part paced
// by the sound plus a part that computes and so shrinks as 1/speed: its length is
// wait + compute / speed, the two fitted to the two runs (the parts overlap, so
// this is above the real length: 199 s for 183 at speed 2). Slower than 1, the
// length at 1 divided by the speed (622 s for 569 at speed 1/2).
InputClocks show_length(const Constants& set, double speed, int first, int last);
