// SPDX-License-Identifier: MIT
#pragma once
// The results of the show's mathematical functions, by argument. The show
// computes the same terms again and again (a sweep's y of x alone at every
// frame, a line's end points of t alone at every x, the band's sine twice a
// slice); each distinct argument is computed once while it stays in the table.
// A host-side speed-up only: the functions still charge their costs as before.
//
// Direct-mapped: an argument that meets another's slot replaces it.
#include <cstdint>
#include <cstring>

enum class MathFunction : uint8_t { none, sine, cosine, tangent, square_root, power };

constexpr int math_memo_slots = 1 << 14;

struct MathMemoSlot {
    long double argument;
    long double exponent;  // power's second argument; 0 for the others
    long double value;
    MathFunction function;  // none: empty
};

struct MathMemo {
    MathMemoSlot slots[math_memo_slots];
};

// The low 64 bits of a long double (the x87 format's significand; part of a
// wider format's): enough to spread arguments over the slots.
inline uint64_t math_memo_bits(long double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline MathMemoSlot& math_memo_slot(MathMemo& memo, MathFunction function, long double argument, long double exponent) {
    const uint64_t key = math_memo_bits(argument) ^ (math_memo_bits(exponent) * 31) ^ static_cast<uint64_t>(function);
    return memo.slots[(key * 0x9E3779B97F4A7C15ull) >> (64 - 14)];
}

// The same argument exactly, sign of zero included.
inline bool math_memo_holds(const MathMemoSlot& slot, MathFunction function, long double argument, long double exponent) {
    return slot.function == function && slot.argument == argument && slot.exponent == exponent &&
           __builtin_signbit(slot.argument) == __builtin_signbit(argument);
}
