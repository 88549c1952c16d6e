// SPDX-License-Identifier: MIT
#pragma once
// The show's pseudo-random generator: a 24-bit linear congruential state.
#include <cstdint>

struct RandomState {
    uint32_t x;  // 24-bit generator state
};

constexpr RandomState random_at_start{327680};

// Steps the generator; returns the new state x, the draw is x / 2^24.
uint32_t random_step(RandomState& state);
