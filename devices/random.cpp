// SPDX-License-Identifier: MIT
#include "devices/random.h"

// The product is formed in 64 bits, so nothing is lost before the mask.
uint32_t random_step(RandomState& state) {
    state.x = static_cast<uint32_t>((uint64_t{state.x} * 16598013u + 12820163u) & 0xFFFFFFu);
    return state.x;
}
