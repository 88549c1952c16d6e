// SPDX-License-Identifier: MIT
#pragma once
// Show time: timer input clocks of the 8253, 1 193 182 per second.
//
//   0        2048      4096  ...        19 912 ...
//   |--music tick--|--music tick--| ... |-------- one CGA frame --------|
//
// Costs are fractional clocks, kept in FineClocks (1/65536 clock) so that a
// speed factor scales each of them exactly and their sum drifts by nothing.
#include <cstdint>

using InputClocks = int64_t;  // show time, timer input clocks
using FineClocks = int64_t;   // 1/65536 input clock

constexpr InputClocks timer_hz = 1193182;        // 8253 input clock
constexpr InputClocks music_tick_clocks = 2048;  // channel 0 divisor while music plays: 582.6 Hz
constexpr InputClocks frame_clocks = 19912;      // CGA frame: 912 x 262 dots of 14.318 MHz, 12 dots per input clock: 59.92 Hz
constexpr FineClocks fine_per_clock = 65536;

constexpr InputClocks seconds_to_clocks(double seconds) { return static_cast<InputClocks>(seconds * timer_hz); }
constexpr double clocks_to_seconds(InputClocks clocks) { return static_cast<double>(clocks) / timer_hz; }
