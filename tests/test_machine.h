// SPDX-License-Identifier: MIT
#pragma once
// A freshly started machine for service and scene tests: services called on the
// test's own stack work on it, and its events are collected in a vector.
#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "services/numbers.h"
#include "services/program.h"
#include "services/screen_services.h"
#include "services/sound_services.h"
#include "state/constants.h"
#include "show/run.h"

struct EventLog {
    std::vector<ShowEvent> events;  // `name` and `pixels` are not kept: they point into the run

    std::vector<ShowEvent> of(EventKind kind) const {
        std::vector<ShowEvent> out;
        for (const ShowEvent& e : events)
            if (e.kind == kind) out.push_back(e);
        return out;
    }
};

inline void collect_event(void* log, const ShowEvent& event) {
    ShowEvent kept = event;
    kept.name = nullptr;
    kept.pixels = nullptr;
    static_cast<EventLog*>(log)->events.push_back(kept);
}
inline Observer event_log_observer(EventLog* log) { return Observer{collect_event, log}; }

inline Show*& test_show() {
    static Show* show;
    return show;
}

inline EventLog& test_events() {
    static EventLog log;
    return log;
}

inline void fresh_machine(const Constants& set = vorlan_constants) {
    show_destroy(test_show());
    test_show() = show_create(set, MachineOptions{});
    test_events().events.clear();
    show_observe(test_show(), event_log_observer(&test_events()));
    show_enter(test_show());
}

// The graphics mode, as the show's first call selects it.
inline void fresh_screen(const Constants& set = vorlan_constants) {
    fresh_machine(set);
    set_screen_mode(1);
}

// The run-time error report that `body` ends the show with, run from a copy of
// the test machine's state; empty when it ends without one.
inline std::string error_report(std::function<void()> body) {
    Show* test = test_show();
    auto run = [](void* f) { (*static_cast<std::function<void()>*>(f))(); };
    Show* show = show_create_with_body(test->state.constants, MachineOptions{}, run, &body);
    show->machine = test->machine;
    show->machine.observer_count = 0;  // its events are not the test machine's
    show->state = test->state;
    while (const Frame* frame = show_next_frame(show))
        if (frame->last) break;
    std::string report = show->machine.report;
    show_destroy(show);
    show_enter(test);
    return report;
}

// How often `body` charges the cost `item`: every cost is zero except that one,
// which is a single fine clock, so show time counts its charges.
inline int64_t charges(FineClocks Costs::*item, void (*body)()) {
    Machine& m = machine();
    m.cost = Costs{};
    m.cost.*item = 1;
    m.now_fine = 0;
    m.next_music_tick = music_tick_clocks;
    m.next_frame = frame_clocks;
    m.next_event_fine = music_tick_clocks * fine_per_clock;
    body();
    const int64_t count = m.now_fine;
    m.cost = costs_at_speed(1);
    return count;
}
