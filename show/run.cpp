// SPDX-License-Identifier: MIT
#include "show/run.h"

#include <new>

#include "show/sequence.h"

ShowState* running_show_state;

namespace {

constexpr size_t show_stack_bytes = 1 << 20;  // the scenes nest a few calls deep; room for sanitizers

void run_the_scenes(void*) { run_scenes(); }

void run_body(void* argument) {
    Show* show = static_cast<Show*>(argument);
    show->body(show->body_argument);
}

}  // namespace

Show* show_create_with_body(const Constants& set, const MachineOptions& options, void (*body)(void*), void* argument) {
    const ShowStretch& stretch = options.stretch;
    if (stretch.first < 0 || stretch.first > stretch.last || stretch.last >= show_scene_count) return nullptr;
    Show* show = new (std::nothrow) Show;
    if (!show) return nullptr;
    machine_init(show->machine, options);
    show->state = ShowState{};
    show->state.constants = set;
    show->body = body;
    show->body_argument = argument;
    show->fiber = fiber_create(run_body, show, show_stack_bytes);
    if (!show->fiber) {
        delete show;
        return nullptr;
    }
    return show;
}

Show* show_create(const Constants& set, const MachineOptions& options) {
    return show_create_with_body(set, options, run_the_scenes, nullptr);
}

int show_scene_named(std::string_view name) {
    if (!name.empty() && (name[0] == 'S' || name[0] == 's')) name.remove_prefix(1);
    if (name.empty() || name.size() > 2 || (name.size() == 2 && name[0] == '0')) return -1;
    int number = 0;
    for (char digit : name) {
        if (digit < '0' || digit > '9') return -1;
        number = number * 10 + (digit - '0');
    }
    return number < show_scene_count ? number : -1;
}

void show_destroy(Show* show) {
    if (!show) return;
    if (running_machine == &show->machine) running_machine = nullptr;
    if (running_show_state == &show->state) running_show_state = nullptr;
    fiber_destroy(show->fiber);
    delete show;
}

void show_observe(Show* show, Observer observer) { machine_add_observer(show->machine, observer); }

void show_enter(Show* show) {
    running_machine = &show->machine;
    running_show_state = &show->state;
}

const Frame* show_step(Show* show) {
    Machine& m = show->machine;
    if (m.ended || fiber_finished(show->fiber)) return nullptr;
    show_enter(show);
    m.frame_ready = false;
    fiber_resume(show->fiber);
    return m.frame_ready ? &m.frame : nullptr;
}

const Frame* show_next_frame(Show* show) {
    const Frame* frame = show_step(show);
    while (!frame && !show_outcome(show).ended) frame = show_step(show);
    return frame;
}

void show_press_key(Show* show, InputClocks at) { machine_press_key(show->machine, at); }

void show_skip_host_time(Show* show, int64_t ns) { machine_skip_host_time(show->machine, ns); }

ShowOutcome show_outcome(const Show* show) {
    const Machine& m = show->machine;
    return ShowOutcome{m.ended || fiber_finished(show->fiber), m.exit_status, m.report, show_now(m)};
}

ShowOutcome run_show(Show* show, void (*on_frame)(void*, const Frame&), void* context) {
    while (const Frame* frame = show_next_frame(show)) {
        if (on_frame) on_frame(context, *frame);
        if (frame->last) break;
    }
    return show_outcome(show);
}
