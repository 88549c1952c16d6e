// SPDX-License-Identifier: MIT
#include "show/scene_entry.h"

#include "machine/machine.h"
#include "services/keys.h"
#include "state/show_state.h"

bool scene_done(float value, float limit) {
    const bool time_is_up = value > limit;
    const bool key_pressed = key_waiting();  // asked even when time is up: that key is used up here
    charge(machine().cost.key_test);
    return time_is_up || key_pressed;
}

int64_t run_timed(const TimedScene& timing, void (*frame)()) {
    ShowVariables& vars = show_state().vars;
    vars.t = 0;
    int64_t frames = 0;
    key_tests_ahead(true);
    do {
        vars.t = vars.t + timing.time_step;
        frame();
        ++frames;
    } while (!scene_done(vars.t, timing.limit));
    key_tests_ahead(false);
    return frames;
}
