// SPDX-License-Identifier: MIT
#pragma once
// The two constant sets: what `vorlan` and `vorlan-alt` differ in (and, for a
// complete picture of each scene's loops, what they share). Every scene defines
// its own values, both programs side by side, next to its entry in
// show/entries/ (the transition's next to it, in show/transition.cpp);
// show/constant_sets.cpp gathers them into the two sets below. Each program
// picks its set once at start; the code reads `show_state().constants.s3.time_step`.

#include "units/events.h"
#include "units/time.h"

// A counted loop from `from` to `to` step `step`, accumulated in single precision.
struct Loop {
    float from, to, step;
};

// A timed scene: t grows by time_step before each frame until it exceeds limit.
struct TimedScene {
    float time_step;
    float limit;
    Loop sweep;  // the inner loop of one frame
    float lag;   // negative: the erased figure belongs to t + lag
};

// Where each scene starts in a run without keys; [20] is the show's end.
struct SceneStarts {
    InputClocks at[show_scene_count + 1];
};

// One value for each program, written side by side where a scene defines it.
template <typename T>
struct PerProgram {
    T vorlan;
    T vorlan_alt;
};

struct Constants {
    const char* program;
    Loop transition_band;  // stage 2: x from 0 to 200
    Loop busy_pause;       // x from 0 to 100
    TimedScene s3, s4, s8, s9, s10, s11, s19;
    Loop s5_wipe;          // x: the pixel row of the wiping line
    Loop s6_phase;         // v, in place of the time
    Loop s6_sweep;
    float s6_lag;
    Loop s7_sweep;         // the angle a
    float s7_lag;
    float s7_pair_limit;   // the pair counter's end test
    Loop s12_frames, s12_lines;
    float s12_lag;
    Loop s13_frames;
    float s13_net_base;    // net limit = base + t
    float s13_lag;
    Loop s14_frames, s15_frames;
    Loop orbit_points;     // a of S14 and S15
    bool s18_clears_first;
    SceneStarts starts_at_1;   // the show without keys at speed 1 (show/show_length.h)
    SceneStarts starts_fast;   // ... and at the fastest speed
};

// Gathered from the other files' definitions while the program starts, so no
// other static initialiser may read them; everything after main can.
extern const Constants vorlan_constants;
extern const Constants vorlan_alt_constants;
