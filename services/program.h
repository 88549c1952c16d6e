// SPDX-License-Identifier: MIT
#pragma once
// How the show ends: normally through end_program, early through a run-time
// error report. Either way the show's thread of control ends at once and its
// host finishes the presenters.
#include "machine/machine.h"
#include "units/time.h"

// Stop the show with a run-time error report for `service`: "run-time error in SERVICE: MESSAGE".
[[noreturn]] void runtime_error(const char* service, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Discard queued sound, turn the speaker off, restore the display and end with status 0.
[[noreturn]] void end_program();

// The show's log book, for the observers: the scenes' spans, their pictures and named stretches.
void scene_begin(int scene);
// Tells the observers of the picture now on the screen; returns its digest.
uint64_t scene_picture(const char* name);
void scene_end(int scene, InputClocks start, int64_t frames, uint64_t digest);
void part_done(const char* name, InputClocks start);
// The words the screen now shows, as text for captions (UTF-8; "": the text is
// gone). Static text: the machine keeps the pointer as the caption showing.
void caption(const char* text);
InputClocks show_time();

// A result computed once and used again costs what it cost the first time:
// its costs are measured around the first computation and charged again.
FineClocks costs_charged();
inline void charge_again(FineClocks cost) { charge(cost); }
// --speed host: show time is the host's time, so only real work takes time.
bool show_paced_by_host();

// Running unseen before the stretch the host asked for, which begins at `scene` or later.
bool before_stretch_of(int scene);
// How the mathematical functions treat what they compute from now on (machine/machine.h).
void figures_are(Figures figures);
