// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>

#include "presenters/window/window_clock.h"

namespace {

constexpr int64_t ms = 1000000;  // ns
// At 48 kHz a millisecond is 48 samples; a device buffer of 512 samples lasts 10.667 ms.

struct HeardCase {
    const char* what;
    DeviceTake take;
    int64_t latency_ns;
    int64_t now;
    uint32_t heard;
};

}  // namespace

TEST(WindowClock, TheListenerFollowsTheLatestCallbackAndNeverPassesWhatItTook) {
    const HeardCase cases[] = {
        {"at the callback, no latency: its first sample", {100 * ms, 1000, 1512}, 0, 100 * ms, 1000},
        {"5 ms on: 240 samples on", {100 * ms, 1000, 1512}, 0, 105 * ms, 1240},
        {"past its 512 samples: it stands at the last", {100 * ms, 1000, 1512}, 0, 130 * ms, 1512},
        {"with 20 ms latency, 10 ms after it: 480 samples before its first", {100 * ms, 1000, 1512}, 20 * ms, 110 * ms, 520},
        {"with 20 ms latency, 25 ms after it: 240 samples into it", {100 * ms, 1000, 1512}, 20 * ms, 125 * ms, 1240},
        {"a paused device took nothing: the listener stays", {100 * ms, 1000, 1000}, 0, 500 * ms, 1000},
        {"a device that ran dry: at its last sample", {100 * ms, 1000, 1100}, 0, 110 * ms, 1100},
        {"the count wraps", {100 * ms, 0xFFFFFF00u, 0x100u}, 0, 105 * ms, 0xFFFFFF00u + 240},
    };
    for (const HeardCase& c : cases) EXPECT_EQ(heard_sample_at(c.take, c.latency_ns, c.now), c.heard) << c.what;
}

TEST(WindowClock, ASampleIsDueAtItsPlaceAfterTheCallbackAndLatency) {
    const DeviceTake take{100 * ms, 1000, 1512};
    EXPECT_EQ(heard_ns_of(take, 20 * ms, 1000), 120 * ms);
    EXPECT_EQ(heard_ns_of(take, 20 * ms, 1480), 130 * ms);  // 480 samples: 10 ms
    EXPECT_EQ(heard_ns_of(take, 20 * ms, 520), 110 * ms);   // before the callback's first: already heard then
    EXPECT_EQ(heard_ns_of(DeviceTake{100 * ms, 0xFFFFFFF0u, 0x10u}, 0, 0x20u), 101 * ms);  // 48 samples on, across the wrap
    // A picture's first sample is heard once the listener reaches it, across the wrap too.
    EXPECT_TRUE(heard_by(1000, 1000));
    EXPECT_FALSE(heard_by(999, 1000));
    EXPECT_TRUE(heard_by(0x10u, 0xFFFFFFF0u));
    EXPECT_FALSE(heard_by(0xFFFFFFF0u, 0x10u));
}
