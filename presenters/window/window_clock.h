// SPDX-License-Identifier: MIT
#pragma once
// Where the listener is in the window's sound, from what the audio device's
// callback last did: at `ns` it took the samples [from, to) (counted as they
// were ever queued, wrapping). They are heard from `latency_ns` later, one
// after another at the device's rate; before that the ones before them (the
// device was playing), and after the last of them nothing new: the device had
// no more, or it is paused, so the listener is never put past what it took.
//
//   callback at ns          ns + latency                     + (to - from) / rate
//        │  takes [from, to)      │ from heard ─────────────────> │ to heard, then stands
#include <cstdint>

#include "units/frame.h"
#include "units/host_clock.h"

struct DeviceTake {
    int64_t ns;
    uint32_t from, to;
};

// The sample heard at wall time `now`.
inline uint32_t heard_sample_at(const DeviceTake& take, int64_t latency_ns, int64_t now) {
    int64_t into = (now - take.ns - latency_ns) * audio_rate / ns_per_second;
    const int64_t took = static_cast<int32_t>(take.to - take.from);
    if (into > took) into = took;
    return take.from + static_cast<uint32_t>(static_cast<int32_t>(into));
}

// When `sample` is heard, should the device play on from that callback.
inline int64_t heard_ns_of(const DeviceTake& take, int64_t latency_ns, uint32_t sample) {
    return take.ns + latency_ns + int64_t{static_cast<int32_t>(sample - take.from)} * ns_per_second / audio_rate;
}

// True when `sample` is heard once the listener is at `heard`.
inline bool heard_by(uint32_t heard, uint32_t sample) { return static_cast<int32_t>(heard - sample) >= 0; }
