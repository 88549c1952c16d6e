// SPDX-License-Identifier: MIT
#include "services/program.h"

#include <cstdarg>
#include <cstdio>

#include "machine/machine.h"

void runtime_error(const char* service, const char* format, ...) {
    // 64 bytes shorter than the report, so the fixed prefix and a service name of up to 44
    // characters fit around even the longest message.
    char message[max_report_bytes - 64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    char report[max_report_bytes];
    std::snprintf(report, sizeof report, "run-time error in %s: %s", service, message);
    // This call must not return: the function is declared noreturn, and callers go on as if the
    // tested condition held.
    machine_fail(machine(), report);
}

void end_program() { machine_finish(machine()); }

InputClocks show_time() { return show_now(machine()); }

FineClocks costs_charged() { return machine().charged; }

bool show_paced_by_host() { return machine().host_pace; }

bool before_stretch_of(int scene) {
    const Machine& m = machine();
    // With unseen_until at 5 this is true for scenes up to 5 and false from 6, and it is false for
    // all of them inside the stretch.
    return !m.in_stretch && m.unseen_until >= scene;
}

void figures_are(Figures figures) { machine().figures = figures; }

void scene_begin(int scene) {
    Machine& m = machine();
    // The machine enters the scene before the event is made, and scene_end emits before leaving
    // it, so both events fall within the scene.
    machine_scene_begins(m, scene);
    machine_emit(m, event_now(m, EventKind::scene_begin));
}

uint64_t scene_picture(const char* name) {
    Machine& m = machine();
    ShowEvent event = event_now(m, EventKind::scene_picture);
    event.name = name;
    // Points at the live screen, not at a copy, so later drawing changes what the pointer shows;
    // the digest is fixed here.
    event.pixels = &m.screen.pixels[0][0];
    event.digest = picture_digest(event.pixels);
    displayed_colours(m.screen, event.colours);
    machine_emit(m, event);
    return event.digest;
}

void scene_end(int scene, InputClocks start, int64_t frames, uint64_t digest) {
    Machine& m = machine();
    ShowEvent event = event_now(m, EventKind::scene_end);
    event.scene = scene;
    event.start = start;
    event.frames = frames;
    event.digest = digest;
    machine_emit(m, event);
    machine_scene_ends(m, scene);
}

void part_done(const char* name, InputClocks start) {
    Machine& m = machine();
    ShowEvent event = event_now(m, EventKind::part);
    event.start = start;
    event.name = name;
    machine_emit(m, event);
}

void caption(const char* text) {
    Machine& m = machine();
    m.caption = text;  // kept with the run's moment: a host that seeks here knows it
    ShowEvent event = event_now(m, EventKind::caption);
    event.name = text;
    machine_emit(m, event);
}
