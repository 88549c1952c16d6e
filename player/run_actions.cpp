// SPDX-License-Identifier: MIT
#include "player/run_actions.h"

RunScenes run_scenes_of(const Show* show) {
    RunScenes scenes{};
    for (int s = 0; s < show_scene_count; ++s) scenes.first_frame[s] = show_scene_first_frame(show, s);
    scenes.first_frame[0] = 0;
    scenes.last_frame = show_last_frame(show);
    return scenes;
}

void run_seek(Show* show, SeekTarget target, int64_t frame_shown) {
    if (target.frame >= 0) show_seek(show, target.frame);
    else show_seek_scene(show, target.scene, frame_shown);
}

bool run_press_show_key(Show* show, int64_t frame_shown) {
    // In the last clock of the frame shown: the scene's next test after it takes it.
    const InputClocks at = (frame_shown + 1) * frame_clocks - 1;
    const bool made_past = show_next_frame_number(show) > frame_shown + 1;
    if (made_past) show_seek(show, frame_shown + 1);  // back to where the key falls; keys before it stay
    show_press_key(show, at);
    return made_past;
}
