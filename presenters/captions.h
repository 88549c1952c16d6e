// SPDX-License-Identifier: MIT
#pragma once
// The show's text screens as timed captions: each from the picture that first
// shows its words until the next screen's words, until its text is gone (a
// caption of ""), or until the run ends. The same words again go on as one
// caption. They go into the recordings' subtitle tracks and into --subtitles
// FILE.vtt.
//
// A caption keeps to the pictures: words printed (or gone) during a frame are
// in that frame's picture, which shows from the frame's start, so a caption
// begins and ends on frame boundaries, and words printed and gone within one
// frame, never shown, make none.
//
//   WEBVTT
//
//   1
//   00:00:00.000 --> 00:00:14.035
//   Well...
//   SINCE THE
#include <cstdio>
#include <string>

#include "presenters/output_file.h"
#include "units/events.h"
#include "units/frame.h"

constexpr int max_cues = 64;         // the show has a dozen
constexpr int max_cue_bytes = 256;   // the longest, the message, is 123

struct Cue {
    InputClocks start, end;  // show time, frame boundaries
    char text[max_cue_bytes];
};

struct CueList {
    Cue cues[max_cues];
    int count;  // cues begun
    bool open;  // the last one has no end yet
};

// A caption at show time `at`: the open cue ends at the start of the frame
// `at` falls in, and words other than "" and the open cue's own begin the next
// one there.
void cues_take(CueList& list, InputClocks at, const char* text);
// The open cue ends at `end` (the end of what was recorded: a frame boundary).
void cues_close(CueList& list, InputClocks end);
// "hh:mm:ss.ttt": show time from `origin`, to the nearest millisecond.
std::string webvtt_time(InputClocks at, InputClocks origin);
// The WebVTT file of the cues, times from `origin` (the first frame's start);
// cues of no length are left out.
std::string webvtt_text(const CueList& list, InputClocks origin);

// --subtitles: the cues of the run's stretch, written when the run is complete.
struct Subtitles {
    CueList cues;
    OutputFile out;         // the file of the set, written at the end
    InputClocks origin;     // the first frame's start
    InputClocks end;        // the last frame's end
    bool framed;            // a frame has come
};

// An observer taking the show's caption events.
void subtitles_event(void* subtitles, const ShowEvent& event);
inline Observer subtitles_observer(Subtitles* subtitles) { return Observer{subtitles_event, subtitles}; }
void subtitles_frame(Subtitles& subtitles, const Frame& frame);
// Opens the file; false with one line.
bool subtitles_open(Subtitles& subtitles, const OutputTarget& target, int folder, std::string* error);
// Writes the cues and finishes the file (output_file_finish). False with one
// line (the file removed).
bool subtitles_complete(Subtitles& subtitles, std::string* error);
