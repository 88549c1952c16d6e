// SPDX-License-Identifier: MIT
#pragma once
// Where each seek action goes from a frame: one rule for the window and the page.
#include <cstdint>

#include "player/controls.h"
#include "units/events.h"
#include "units/time.h"

// The scenes of this run as far as it knows them: live and scripted keys
// shorten timed scenes, so a run's scene starts are its own.
struct RunScenes {
    int64_t first_frame[show_scene_count];  // the frame in which each scene begins; -1 while not known
    int64_t last_frame;                     // the show's last frame, or the latest it can be
};

struct SeekTarget {
    int64_t frame;  // the frame to go to; -1 with `scene`
    int scene;      // >= 0: the first frame of this scene, wherever this run puts it (not known yet)
};

// The scene frame `frame` lies in, by the starts known (0 when none is).
int scene_of_frame(const RunScenes& scenes, int64_t frame);

// Left and Right: the frame holding the show time 5 s (1 s) away from the
// frame's start; Page Up: this scene's start, or the one before within a
// second of it; Page Down: the next scene's start, or the last frame in S19;
// Home, End: the first and last frames; comma and period: one frame. Never
// before frame 0 nor after the last.
SeekTarget seek_target(Action action, int64_t frame, const RunScenes& scenes);

// Page Up within this long after a scene's start goes to the scene before (as a
// player's "previous chapter" does): twice to go back one scene is one too many.
constexpr InputClocks scene_back_grace_clocks = timer_hz;
