// SPDX-License-Identifier: MIT
#include "player/run_actions.h"

#include <cstdint>

#include "show/show_length.h"

RunScenes run_scenes_of(const Show* show) {
    RunScenes scenes{};
    for (int s = 0; s < show_scene_count; ++s) scenes.first_frame[s] = show_scene_first_frame(show, s);
    scenes.first_frame[0] = 0;
    scenes.last_frame = show_last_frame(show);
    // A run without keys at the period PC's pace has the program's own starts,
    // reached or not: a seek to one goes from the nearest checkpoint, not on from here.
    const InputClocks* keys = nullptr;
    const MachineOptions& options = show->machine.options;
    if (show_keys(show, &keys) == 0 && options.speed == 1 && !options.host_pace && scenes.last_frame < INT64_MAX - 1) {
        const SceneStarts& starts = show_scene_starts(show->state.constants, false);
        for (int s = 0; s < show_scene_count; ++s)
            if (scenes.first_frame[s] < 0) scenes.first_frame[s] = starts.at[s] / frame_clocks;
    }
    return scenes;
}

void run_seek(Show* show, SeekTarget target, int64_t frame_shown) {
    if (target.frame >= 0) show_seek(show, target.frame);
    else show_seek_scene(show, target.scene, frame_shown);
}

namespace {

int keys_at(const Show* show, InputClocks at) {
    const InputClocks* keys = nullptr;
    const int count = show_keys(show, &keys);
    int same = 0;
    for (int i = 0; i < count; ++i) same += keys[i] == at ? 1 : 0;
    return same;
}

}  // namespace

bool run_press_show_key(Show* show, int64_t frame_shown) {
    // At the first clock after the picture shown, in the first frame made again:
    // the scene's next test takes it, and the trace tells it with that frame.
    const InputClocks at = (frame_shown + 1) * frame_clocks;
    const bool made_past = show_next_frame_number(show) > frame_shown + 1;
    if (made_past) {
        // Back to where the key falls. A seek forgets the live keys from its frame
        // on: those pressed on this same picture before this one are pressed again.
        const int before = keys_at(show, at);
        show_seek(show, frame_shown + 1);
        for (int again = before - keys_at(show, at); again > 0; --again) show_press_key(show, at);
    }
    // A run holds no more keys than a --keys list, so that what --keys-out writes replays.
    const InputClocks* keys = nullptr;
    if (show_keys(show, &keys) < max_scripted_keys) show_press_key(show, at);
    return made_past;
}
