// SPDX-License-Identifier: MIT
#pragma once
// The units of the music queue.
//
//   Units    a note's length as the music macros count it: 96 000 / (tempo x length)
//   Periods  music-timer periods of 2048 input clocks (1.716 ms); an entry of u units
//            lasts u + u/2 periods
//   Divisor  channel-2 reload: the speaker sounds 1 193 182 / divisor Hz
#include <cstdint>

struct Units {
    uint32_t count;
};

struct Periods {
    uint32_t count;
};

struct Divisor {
    uint16_t reload;
};

constexpr uint32_t units_per_minute = 96000;      // u = 96 000 / (tempo x length)
constexpr uint32_t tone_units_per_tick = 22;      // sound_tone: a clock tick of 1/18.2 s is 22 units
constexpr uint32_t largest_units = 65535;         // the queue entry's 16-bit length
constexpr int32_t divisor_clock = 1193180;        // the figure divisors are computed from
constexpr Divisor silence_divisor{18};            // 66 kHz: inaudible, the speaker left on

constexpr Periods periods_of(Units units) { return Periods{units.count + units.count / 2}; }
constexpr Divisor divisor_for(int frequency) { return Divisor{static_cast<uint16_t>(divisor_clock / frequency)}; }

// One entry of the music queue.
struct MusicEntry {
    uint8_t kind;  // 1 note or tone (a waiting note), 0 the gap after a note or a pause
    Periods length;
    Divisor divisor;
};
