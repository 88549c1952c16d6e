// SPDX-License-Identifier: MIT
#pragma once
// The JSON Lines trace: everything a student of the show may want to line up
// against the sound, one event a line.
//
//   {"event":"queued","at":17952,"kind":1,"divisor":18,"periods":1650}
//   {"event":"scene","scene":"S0","start":0,"end":16754920,"digest":"f92822ca63a58be8"}
//   {"event":"frame","number":0,"start":0,"end":19912,"background":0,"palette":0,"bright":false,"digest":"..."}
//   {"event":"caption","at":156012656,"scene":"S7","text":"ORIM"}   (the words a text screen shows; "": gone)
//
// Times are show time in input clocks. "frame" lines come only when asked for.
// A stretch of the show (--start, --end) writes the stretch's frames and the
// events of its scenes: from its first scene's beginning to its last one's end.
#include <cstdio>
#include <string>
#include <vector>

#include "presenters/output_file.h"
#include "units/events.h"
#include "units/frame.h"

struct Trace {
    bool standard_output;   // "-": the events go to standard output as they come
    OutputFile out;         // otherwise: the file of the set they go to
    // The picture digested last and its digest: a still picture (most frames)
    // is compared, not digested again.
    std::vector<uint8_t> digested_pixels;
    uint64_t digested;
};

// An observer writing every event of the show to the trace.
void trace_event(void* trace, const ShowEvent& event);
inline Observer trace_observer(Trace* trace) { return Observer{trace_event, trace}; }
// One "frame" line: number, span, colours and the picture's digest.
void trace_frame(Trace& trace, const Frame& frame);

// Where the events go: standard output, the open file, or null (no trace).
FILE* trace_stream(const Trace& trace);
// Opens the file (or takes standard output, for a target of "-"). False with
// one line when it cannot be.
bool trace_open(Trace& trace, const OutputTarget& target, int folder, std::string* error);
// Finishes the file (output_file_finish); standard output is only flushed.
// False with one line when anything written was lost.
bool trace_complete(Trace& trace, std::string* error);
