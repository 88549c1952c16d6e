#pragma once
// A freshly started machine for service tests: no presenters, period-PC costs.
#include "services/clock.h"
#include "services/costs.h"
#include "services/keyboard.h"
#include "services/numbers.h"
#include "services/present.h"
#include "services/screen.h"
#include "services/sound.h"
#include "services/trace.h"

inline void fresh_machine() {
    screen_reset();
    sound_reset();
    keyboard_reset();
    random_reset();
    show_log_reset();
    sinks_reset();
    costs_set_speed(1);
    clock_reset(false);
}

// The graphics mode, as the show's first call selects it.
inline void fresh_screen() {
    fresh_machine();
    set_screen_mode(1);
}

// How often `body` charges the cost `item`: every cost is zero except that one,
// which is a single fine clock, so show time counts its charges.
inline int64_t charges(FineClocks Costs::*item, void (*body)()) {
    cost = Costs{};
    cost.*item = 1;
    clock_reset(false);
    body();
    int64_t count = clock_state.now_fine;
    costs_set_speed(1);
    return count;
}
