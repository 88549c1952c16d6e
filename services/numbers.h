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
#include <cfloat>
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
// Sine and cosine for the show's arguments. Nearly all lie between pi/4 and
// 256, where the C library spends most of its time reducing them by pi/2 in
// multiple precision: here a three-part pi/2 reduces them exactly enough, and
// a Taylor polynomial, with the leading terms kept exact, gives the value of the
// reduced argument. The result is within an ulp of extended precision of the
// library's (most often the same bits), far below the show's slack (see
// trig_margin). Only where long double is the x87 format: the splits below are
// made for its 64-bit significand. (Made for IEEE quad, in software on aarch64
// and WebAssembly, the same method was slower than those libraries' own.)
#if LDBL_MANT_DIG == 64 && !defined(VORLAN_TRIG_LIBRARY)
#define VORLAN_TRIG_REDUCED 1
#endif
constexpr Ext reduced_trig_limit = 256;  // k = a / (pi/2) stays below 2^8
struct QuarterTurns {
    int quarter;  // a = quarter x pi/2 + reduced + tail, modulo 4 quarters
    Ext reduced;  // |reduced| <= pi/4 (and a rounding more)
    Ext tail;     // below half an ulp of reduced
};
inline QuarterTurns quarter_turns(Ext a) {
    // pi/2 = P1 + P2 + P3 + 1e-54: P1 and P2 of 56 bits, so that k x P1 and
    // k x P2 are exact for k < 2^8, and a - k x P1 is exact (the two are within
    // a factor 2).
    constexpr Ext p1 = 0xc90fdaa22168c2p-55L, p2 = 0xd313198a2e0370p-113L, p3 = 0xe68948127044533ep-178L;
    constexpr Ext two_over_pi = 0xa2f9836e4e44152ap-64L;
    const Ext k = rintl(a * two_over_pi);
    const Ext t = a - k * p1;
    const Ext w = k * p2;
    const Ext r = t - w;  // and its rounding error, exactly (two-sum)
    const Ext back = r - t;
    const Ext error = (t - (r - back)) + (-w - back);
    const Ext low = error - k * p3;
    const Ext reduced = r + low;
    return QuarterTurns{static_cast<int>(static_cast<long>(k) & 3), reduced, (r - reduced) + low};
}
// sin(y + e) and cos(y + e) for |y| <= pi/4 and a tail e below half an ulp of
// y: Taylor terms up to the first below a hundredth of an ulp, the largest term
// (y; 1 - y^2/2 exactly, y split in halves of 32 bits) added last.
inline Ext sine_near(Ext y, Ext e) {
    const Ext z = y * y;
    const Ext series =
        -1 / 6.0L +
        z * (1 / 120.0L +
             z * (-1 / 5040.0L +
                  z * (1 / 362880.0L +
                       z * (-1 / 39916800.0L +
                            z * (1 / 6227020800.0L +
                                 z * (-1 / 1307674368000.0L + z * (1 / 355687428096000.0L + z * (-1 / 121645100408832000.0L))))))));
    return y + (y * z * series + e * (1 - z * 0.5L));
}
inline Ext cosine_near(Ext y, Ext e) {
    const Ext split = y * 4294967297.0L;  // 2^32 + 1
    const Ext high = split - (split - y), low = y - high;
    const Ext z = y * y;
    const Ext z_error = ((high * high - z) + 2 * high * low) + low * low;
    const Ext half = z * 0.5L, w = 1 - half;
    const Ext series =
        1 / 24.0L +
        z * (-1 / 720.0L +
             z * (1 / 40320.0L +
                  z * (-1 / 3628800.0L +
                       z * (1 / 479001600.0L +
                            z * (-1 / 87178291200.0L +
                                 z * (1 / 20922789888000.0L + z * (-1 / 6402373705728000.0L + z * (1 / 2432902008176640000.0L))))))));
    return w + ((((1 - w) - half) - z_error * 0.5L) + (z * z * series - e * y));
}

inline Ext reduced_sine(Ext a) {
    const QuarterTurns q = quarter_turns(a);
    switch (q.quarter) {
        case 0: return sine_near(q.reduced, q.tail);
        case 1: return cosine_near(q.reduced, q.tail);
        case 2: return -sine_near(q.reduced, q.tail);
        default: return -cosine_near(q.reduced, q.tail);
    }
}
inline Ext reduced_cosine(Ext a) {
    const QuarterTurns q = quarter_turns(a);
    switch (q.quarter) {
        case 0: return cosine_near(q.reduced, q.tail);
        case 1: return -sine_near(q.reduced, q.tail);
        case 2: return -cosine_near(q.reduced, q.tail);
        default: return sine_near(q.reduced, q.tail);
    }
}
// Below pi/4 the library reduces nothing; beyond the limit it reduces.
inline bool reduced_here(Ext a) {
#if VORLAN_TRIG_REDUCED
    return fabsl(a) >= 0.78L && fabsl(a) < reduced_trig_limit;
#else
    (void)a;
    return false;
#endif
}
#ifdef VORLAN_TRIG_TALLY
// The tally build: every result compared with the library's, told at exit (bench/trig_tally.sh).
void trig_tally(bool is_sine, Ext argument, Ext value);
#else
inline void trig_tally(bool, Ext, Ext) {}
#endif
inline Ext show_sine(Ext a) {
    const Ext value = reduced_here(a) ? reduced_sine(a) : sinl(a);
    trig_tally(true, a, value);
    return value;
}
inline Ext show_cosine(Ext a) {
    const Ext value = reduced_here(a) ? reduced_cosine(a) : cosl(a);
    trig_tally(false, a, value);
    return value;
}
inline Ext trig_sine(Ext a) { return trig_margin(show_sine(a)); }
inline Ext trig_cosine(Ext a) { return trig_margin(show_cosine(a)); }
inline Ext trig_tangent(Ext a) { return trig_margin(tanl(a)); }

inline Ext sine(Ext a) { return remembered<trig_sine>(MathFunction::sine, checked_angle("sine", a)); }
inline Ext cosine(Ext a) { return remembered<trig_cosine>(MathFunction::cosine, checked_angle("cosine", a)); }
inline Ext tangent(Ext a) { return remembered<trig_tangent>(MathFunction::tangent, checked_angle("tangent", a)); }
Ext square_root(Ext value);
Ext power(Ext base, Ext exponent);

// Nearest integer, halves to even, of the unrounded value; must fit 16 bits.
int16_t round_int(Ext value);

float random_unit();  // [0, 1), exactly x / 2^24
