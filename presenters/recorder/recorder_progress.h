// SPDX-License-Identifier: MIT
#pragma once
// The recorder's progress on stderr. On a terminal, a bar redrawn a few times a
// wall-clock second:
//
//   recording S7   [###########.........................]  31.4%   4.2x real time   0:52 left
//
// Elsewhere (a log, a pipe), a plain line at every tenth of the way:
//
//   vorlan: recording 30 % (S8, 93.4 s of 311.4 s)
//
// and in both cases, once the file is complete, a closing line:
//
//   vorlan: wrote out.mkv: 41.2 MB, 5:11.4
#include <cstdint>
#include <string>

#include "units/time.h"

struct RecorderProgress {
    bool terminal;           // stderr is a terminal: the bar
    bool drawn;              // a bar is on the terminal, to be finished
    const char* program;     // names the plain lines
    InputClocks expected;    // the show's length, 0 when unknown
    int64_t started_ns;      // wall clock at the start, monotonic nanoseconds
    int64_t next_draw_ns;    // no redraw before this
    int tenths_said;         // plain lines: the last tenth written
    InputClocks next_said;   // plain lines, length unknown: the next minute of show
};

void progress_start(RecorderProgress* progress, const char* program, InputClocks expected);
// reached: show time recorded so far; scene: the one running.
void progress_update(RecorderProgress* progress, InputClocks reached, int scene);
// Draws the final state (when complete) and ends the bar.
void progress_finish(RecorderProgress* progress, InputClocks reached, int scene, bool complete);
// The closing line: the file, its size and how long the recording plays.
void progress_wrote(const RecorderProgress& progress, const std::string& path, int64_t bytes, double seconds);
// "5:11.4"
std::string progress_duration_text(double seconds);
