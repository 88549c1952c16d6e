#pragma once
// The recorder's progress line on stderr, drawn only when stderr is a terminal:
//
//   recording S7   [###########.........................]  31.4%   4.2x real time   0:52 left
//
// Redrawn at most a few times per wall-clock second, finished with a newline.
#include <cstdint>

#include "units/time.h"

struct RecorderProgress {
    bool shown;              // stderr is a terminal
    bool drawn;              // a line is on the terminal, to be finished
    InputClocks expected;    // the show's length, 0 when unknown
    int64_t started_ns;      // wall clock at the start, monotonic nanoseconds
    int64_t next_draw_ns;    // no redraw before this
};

void progress_start(RecorderProgress* progress, InputClocks expected);
// reached: show time recorded so far; scene: the one running.
void progress_update(RecorderProgress* progress, InputClocks reached, int scene);
// Draws the final state (when complete) and ends the line.
void progress_finish(RecorderProgress* progress, InputClocks reached, int scene, bool complete);
