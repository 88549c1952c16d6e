// SPDX-License-Identifier: MIT
#pragma once
// The show's arithmetic. Variables are single precision (float); expressions are
// evaluated in extended precision (x86-64 long double: 64-bit significand, round
// to nearest, ties to even) and rounded to single only where stored or passed as
// a single. So write `Ext(x) + t`, never `x + t`: float + float rounds at once;
// and write every store of an expression as `to_single(...)`.
//
// Counted loops accumulate in single precision:
//     for (x = A; x <= L; x = x + S) { loop_pass(); ... }   // x, S, L floats
#include <cmath>
#include <cstdint>

#include "machine/machine.h"

using Ext = long double;

// The one rounding of an extended-precision value to the show's single precision.
inline float to_single(Ext value) { return static_cast<float>(value); }

[[noreturn]] void math_argument_error(const char* function, Ext argument);

inline void loop_pass() { charge(machine().cost.loop_pass); }

inline bool figures_unseen() { return machine().figures == Figures::unseen; }

// The charge of a mathematical function, unless its value is being recounted.
inline void charge_function(FineClocks cost) {
    if (machine().figures != Figures::recounted) charge(cost);
}

inline Ext checked_angle(const char* function, Ext a) {
    if (!(fabsl(a) <= 2147483648.0L)) math_argument_error(function, a);
    charge_function(machine().cost.math_function);
    return a;
}
// The value at `a`, from the memo when this argument was met before; 0 when
// the figures are unseen.
template <Ext (*compute)(Ext)>
inline Ext remembered(MathFunction function, Ext a) {
    if (machine().figures == Figures::unseen) return 0;
    MathMemoSlot& slot = math_memo_slot(machine().math_memo, function, a, 0);
    if (math_memo_holds(slot, function, a, 0)) return slot.value;
    const Ext value = compute(a);
    slot = MathMemoSlot{a, 0, value, function};
    return value;
}

// The margin build (VORLAN_TRIG_MARGIN) rounds every sine, cosine and tangent to
// 32 significant bits: a show that still comes out the same sits on no rounding
// edge of the C library's last bits, so another library gives it too.
inline Ext trig_margin(Ext value) {
#ifdef VORLAN_TRIG_MARGIN
    int exponent = 0;
    const Ext fraction = frexpl(value, &exponent);
    return ldexpl(nearbyintl(ldexpl(fraction, 32)), exponent - 32);
#else
    return value;
#endif
}
inline Ext trig_sine(Ext a) { return trig_margin(sinl(a)); }
inline Ext trig_cosine(Ext a) { return trig_margin(cosl(a)); }
inline Ext trig_tangent(Ext a) { return trig_margin(tanl(a)); }

inline Ext sine(Ext a) { return remembered<trig_sine>(MathFunction::sine, checked_angle("sine", a)); }
inline Ext cosine(Ext a) { return remembered<trig_cosine>(MathFunction::cosine, checked_angle("cosine", a)); }
inline Ext tangent(Ext a) { return remembered<trig_tangent>(MathFunction::tangent, checked_angle("tangent", a)); }
Ext square_root(Ext value);
Ext power(Ext base, Ext exponent);

// Nearest integer, halves to even, of the unrounded value; must fit 16 bits.
int16_t round_int(Ext value);

float random_unit();  // [0, 1), exactly x / 2^24
