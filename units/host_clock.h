// SPDX-License-Identifier: MIT
#pragma once
// The host's monotonic wall clock, for the hosts that pace the show (the window,
// `--speed host`, the recorder's progress line). Show time never reads it.
#include <cstdint>
#include <ctime>

constexpr int64_t ns_per_second = 1000000000;

inline int64_t host_clock_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * ns_per_second + now.tv_nsec;
}

// Sleeps `ns`; a signal cuts it short, which is what a stop request wants.
inline void host_sleep_ns(int64_t ns) {
    if (ns <= 0) return;
    timespec pause{static_cast<time_t>(ns / ns_per_second), static_cast<long>(ns % ns_per_second)};
    nanosleep(&pause, nullptr);
}
