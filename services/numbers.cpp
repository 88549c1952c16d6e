// SPDX-License-Identifier: MIT
#include "services/numbers.h"

#ifdef VORLAN_TRIG_TALLY
#include <cstdio>
#include <cstdlib>
#endif

#include "devices/random.h"
#include "services/program.h"

void math_argument_error(const char* function, Ext argument) {
    runtime_error(function, "argument %Lg is beyond +-2^31", argument);
}

Ext square_root(Ext value) {
    // Negated so that a NaN, which fails every comparison, is stopped here too.
    if (!(value >= 0)) runtime_error("square root", "argument %Lg is negative", value);
    charge_function(machine().cost.math_function);
    return remembered<sqrtl>(MathFunction::square_root, value);
}

Ext power(Ext base, Ext exponent) {
    Machine& m = machine();
    charge_function(m.cost.power);
    // Charged before this return, so a power whose value is unseen still advances show time.
    if (m.figures == Figures::unseen) return 0;
    if (base > 0) {
        MathMemoSlot& slot = math_memo_slot(m.math_memo, MathFunction::power, base, exponent);
        if (math_memo_holds(slot, MathFunction::power, base, exponent)) return slot.value;
        const Ext value = exp2l(exponent * log2l(base));
        slot = MathMemoSlot{base, exponent, value, MathFunction::power};
        return value;
    }
    if (base == 0) return 0;
    if (exponent != truncl(exponent))
        runtime_error("power", "negative base %Lg with the non-integer exponent %Lg", base, exponent);
    // The logarithm needs a positive number, so the sign is put back from the exponent's parity:
    // (-2)^3 gives magnitude 8, then -8. The parity test is against 0 because fmodl of a negative
    // odd exponent is -1.
    const Ext magnitude = exp2l(exponent * log2l(-base));
    return fmodl(exponent, 2) != 0 ? -magnitude : magnitude;
}

int16_t round_int(Ext value) {
    const Ext rounded = rintl(value);  // the default rounding mode: halves to even (rint: no exception flags to save)
    // Tests the rounded value: 32767.4 passes as 32767, while 32767.5 goes to the even 32768 and
    // fails, as does a NaN.
    if (!(rounded >= -32768 && rounded <= 32767)) runtime_error("round_int", "value %Lg is outside -32768..32767", value);
    charge(machine().cost.round_int);
    return static_cast<int16_t>(rounded);
}

float random_unit() {
    Machine& m = machine();
    const uint32_t x = random_step(m.random);
    charge(m.cost.random_unit);
    // A float holds 24 significant bits, so for x below 2^24 neither the conversion nor the
    // division by a power of two rounds.
    return static_cast<float>(x) / 16777216.0f;
}

#ifdef VORLAN_TRIG_TALLY
namespace {
struct TrigTally {
    long long calls, reduced, differing;
    Ext worst_ulps, worst_argument;
};
// Indexed by is_sine: 0 cosine, 1 sine.
TrigTally tally_of[2];
void tell_tally() {
    for (int f = 0; f < 2; ++f) {
        const TrigTally& t = tally_of[f];
        std::fprintf(stderr, "trig tally: %s %lld calls, %lld reduced, %lld differ from the library, worst %.3Lg ulp at %.21Lg\n",
                     f ? "sine" : "cosine", t.calls, t.reduced, t.differing, t.worst_ulps, t.worst_argument);
    }
}
}  // namespace

void trig_tally(bool is_sine, Ext argument, Ext value) {
    // A static's initialiser runs once, so the report is registered at the first call only.
    static const bool told = std::atexit(tell_tally) == 0;
    (void)told;
    TrigTally& t = tally_of[is_sine];
    const Ext library = is_sine ? sinl(argument) : cosl(argument);
    ++t.calls;
    t.reduced += reduced_here(argument);
    if (value == library) return;
    ++t.differing;
    int exponent = 0;
    frexpl(library, &exponent);
    // frexpl puts the fraction in [0.5, 1), so one ulp is 2^(exponent - LDBL_MANT_DIG): for 0.75
    // with 64 bits, 2^-64.
    const Ext ulps = fabsl(value - library) / ldexpl(1, exponent - LDBL_MANT_DIG);
    if (ulps > t.worst_ulps) t.worst_ulps = ulps, t.worst_argument = argument;
}
#endif
