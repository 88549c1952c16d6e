// SPDX-License-Identifier: MIT
#pragma once
// A moment of the show as a viewer names it, on the command line (--start,
// --end), in a link (?t=) and to seek(): one grammar, one parser.
//
//   S8  s8      a scene's start
//   143.25      a show time in seconds (143, 143. and .5 too)
//   2:23.25     minutes and seconds, the seconds in two digits
//   1:02:03.5   hours, minutes and seconds
//   f8391       a frame, counted from 0 at 59.92 a second
//
// A show time is the frame that holds its clock: frame n covers
// [n x 19 912, (n + 1) x 19 912) input clocks.
#include <cstdint>
#include <string>
#include <string_view>

#include "units/time.h"

struct Moment {
    bool scene;      // else a frame
    int64_t number;  // the scene's (0..19) or the frame's
};

// The latest show time a moment may name: far past the end of the slowest show.
constexpr double latest_moment_seconds = 1e6;

// False when the text is none of the forms above (a scene that is not S0..S19, a time too late).
bool parse_moment(std::string_view text, Moment* moment);
// What the forms are, for a message after "is not ": "a scene (S0 to S19), a show time (143.25 or 2:23.25) or a frame (f8391)".
extern const char* const moment_forms;
// `label`: "value" (shortened and made printable) is not ...: the one line that
// names a bad moment (label "--start", or the page's "?t").
std::string moment_refusal(std::string_view label, std::string_view text);

// The frame holding show time `seconds` (0 for negative or not a number).
int64_t frame_at_seconds(double seconds);
// Show time at frame `frame`'s start, in seconds.
double frame_start_seconds(int64_t frame);

// The time a viewer reads for a frame, "2:23.25" (with hours from an hour on,
// "1:02:03.50"): the first hundredth of a second inside the frame, so that the
// text, typed back as a moment, names the same frame.
std::string moment_text(int64_t frame);
// The same in seconds with three decimals, "143.250": for links and file names.
std::string moment_seconds_text(int64_t frame);
