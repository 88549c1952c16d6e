// SPDX-License-Identifier: MIT
#include "player/seek_rules.h"

#include <algorithm>

namespace {

int64_t frame_at_offset(int64_t frame, int seconds) {
    // Goes through show time rather than a frame count, so the result is the frame that contains
    // the moment, rounded down. A moment before the show gives frame 0; the far end is left to the
    // caller's clamp.
    const InputClocks at = frame * frame_clocks + seconds * timer_hz;
    return at < 0 ? 0 : at / frame_clocks;
}

}  // namespace

int scene_of_frame(const RunScenes& scenes, int64_t frame) {
    int scene = 0;
    // The last known start not after the frame wins, and unknown ones (-1) are passed over: with
    // starts 0, 100, -1, 300, frame 250 is in scene 1 and frame 300 in scene 3.
    for (int s = 1; s < show_scene_count; ++s)
        if (scenes.first_frame[s] >= 0 && scenes.first_frame[s] <= frame) scene = s;
    return scene;
}

SeekTarget seek_target(Action action, int64_t frame, const RunScenes& scenes) {
    const int64_t last = scenes.last_frame;
    auto at = [last](int64_t target) { return SeekTarget{std::clamp<int64_t>(target, 0, last), -1}; };
    switch (action) {
        case Action::back: return at(frame_at_offset(frame, -5));
        case Action::forward: return at(frame_at_offset(frame, 5));
        case Action::back_fine: return at(frame_at_offset(frame, -1));
        case Action::forward_fine: return at(frame_at_offset(frame, 1));
        case Action::show_start: return at(0);
        case Action::show_end: return at(last);
        case Action::frame_back: return at(frame - 1);
        case Action::frame_next: return at(frame + 1);
        case Action::scene_back: {
            const int scene = scene_of_frame(scenes, frame);
            const int64_t start = scene == 0 ? 0 : scenes.first_frame[scene];
            // Exactly one second in is already past the grace and returns to this scene's start.
            if ((frame - start) * frame_clocks >= scene_back_grace_clocks || scene == 0) return at(start);
            return at(scene == 1 ? 0 : scenes.first_frame[scene - 1]);
        }
        case Action::scene_next: {
            const int scene = scene_of_frame(scenes, frame);
            // Tested first, since the last scene has no entry after it to read.
            if (scene + 1 == show_scene_count) return at(last);
            const int64_t next = scenes.first_frame[scene + 1];
            return next >= 0 ? at(next) : SeekTarget{-1, scene + 1};
        }
        default:
            return at(frame);
    }
}
