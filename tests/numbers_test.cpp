// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <random>

#include "machine/costs.h"
#include "services/numbers.h"
#include "services/program.h"
#include "test_machine.h"

// Checks rounding to 16-bit integers, the random generator, the mathematical functions and the
// pass counts of float loops against known results. The generator's state, the clock and the costs
// live in machine(), so tests that use it begin with fresh_machine() and do not depend on one
// another. Refusals are seen through error_report, which runs a call and gives a text that is
// empty when nothing was reported.
TEST(RoundInt, HalvesGoToEvenAndTheUnroundedValueCounts) {
    fresh_machine();
    struct Case {
        Ext value;
        int expected;
    } cases[] = {{2.5L, 2}, {3.5L, 4}, {-2.5L, -2}, {-0.5L, 0}, {0.5L, 0}, {1.5L, 2}, {-1.5L, -2},
                 {2.4999999999L, 2}, {2.5000000001L, 3}, {32767.4L, 32767}, {-32768.5L, -32768}};
    for (const Case& c : cases) EXPECT_EQ(round_int(c.value), c.expected) << static_cast<double>(c.value);
    // 2.50000001 is 2.5 in single precision: round_int must see the unrounded value.
    EXPECT_EQ(round_int(Ext(2.5f) + 1e-9L), 3);
}

TEST(RoundInt, RefusesValuesBeyond16Bits) {
    fresh_machine();
    // The limit applies to the rounded value: 32767.5 is a tie that goes to the even 32768, one
    // too many, and -32768.6 goes to -32769.
    for (Ext value : {32767.5L, -32768.6L, 1e9L, Ext(NAN)}) EXPECT_NE(error_report([&] { round_int(value); }), "");
}

TEST(RandomUnit, FirstValuesOfTheUnseededGenerator) {
    fresh_machine();
    float first = random_unit(), second = random_unit(), third = random_unit();
    EXPECT_NEAR(first, 0.706, 0.0005);
    EXPECT_NEAR(second, 0.533, 0.0005);
    EXPECT_NEAR(third, 0.580, 0.0005);
    // Each value is exactly the 24-bit state over 2^24.
    EXPECT_EQ(third, static_cast<float>(machine().random.x) / 16777216.0f);
    // A fresh machine must also put the generator back to its starting state.
    fresh_machine();
    EXPECT_EQ(random_unit(), first);
}

TEST(MathFunctions, RefuseHugeArgumentsAndNegativeBases) {
    fresh_machine();
    EXPECT_NE(error_report([&] { sine(3e9L); }), "");
    EXPECT_NE(error_report([&] { cosine(-3e9L); }), "");
    EXPECT_NE(error_report([&] { tangent(Ext(INFINITY)); }), "");
    EXPECT_NE(error_report([&] { square_root(-1); }), "");
    EXPECT_NE(error_report([&] { power(-2, 0.5L); }), "");
    // A negative base is accepted when the exponent is a whole number, and the sign follows from
    // whether that number is odd.
    EXPECT_EQ(power(-2, 3), -8);
    EXPECT_EQ(power(-2, 2), 4);
    EXPECT_EQ(power(0, 2), 0);
    // Near, not equal, because the result comes by way of a base-2 logarithm, which is inexact for
    // 3.
    EXPECT_NEAR(static_cast<double>(power(3, 2)), 9.0, 1e-15);
}

TEST(CountedLoop, PassCountsFollowSinglePrecisionAccumulation) {
    struct Case {
        float from, to, step;
        int passes;
    } cases[] = {
        {0, 9, 0.05f, 180},     // x lies just above 9 after 180 additions
        {0, 9, 0.1f, 91},       // and just below 9 here
        {10, 30, 0.1f, 200},    // S12's frames
        {0, 20, 0.3f, 67},      // S12's lines
        {1, 20, 0.03f, 634},    // S13's frames
        {1, 20, 0.1f, 190},
        {1, 50, 0.01f, 4901},   // S14
        {1, 50, 0.03f, 1634},
        {1, 115, 0.03f, 3801},  // S15 in vorlan-alt
        {0, 2, 0.002f, 1001},   // S7
        {0, 2, 0.01f, 201},
        {0, 10, 0.005f, 2000},  // S3
        {0, 90, 0.03f, 3001},   // S10
        {0, 100, 0.03f, 3334},  // S11
        {0, 100, 0.1f, 1001},
    };
    for (const Case& c : cases) {
        int passes = 0;
        // x is rounded to a float after each addition, so the error builds up. Exact arithmetic
        // would make 181 passes from 0 to 9 by 0.05; here there are 180.
        for (float x = c.from; x <= c.to; x = x + c.step) ++passes;
        EXPECT_EQ(passes, c.passes) << c.from << " to " << c.to << " step " << c.step;
    }
}

// Remembered results are the computed ones, each call still costs its charge,
// and zero's sign tells two arguments apart.
TEST(MathFunctions, RememberedResultsAreExactAndStillCharged) {
    fresh_machine();
    const Costs& cost = machine().cost;
    struct Case {
        Ext (*function)(Ext);
        Ext (*library)(Ext);
        Ext argument;
    } cases[] = {{sine, trig_sine, 1.25L},        {cosine, trig_cosine, -3.5L}, {tangent, trig_tangent, 0.75L},
                 {square_root, sqrtl, 2.0L},      {sine, trig_sine, 0.0L},      {sine, trig_sine, -0.0L},
                 {tangent, trig_tangent, -0.0L}};
    for (const Case& c : cases) {
        for (int call = 0; call < 2; ++call) {
            const FineClocks before = machine().now_fine;
            const Ext value = c.function(c.argument);
            EXPECT_EQ(machine().now_fine - before, cost.math_function);
            EXPECT_EQ(value, c.library(c.argument)) << static_cast<double>(c.argument);
            EXPECT_EQ(std::signbit(value), std::signbit(c.library(c.argument))) << static_cast<double>(c.argument);
        }
    }
    for (int call = 0; call < 2; ++call) EXPECT_EQ(power(3, 2), exp2l(2 * log2l(3.0L)));
    EXPECT_EQ(power(3, 3), exp2l(3 * log2l(3.0L)));  // the exponent is part of what is remembered
}

// The show's own sine and cosine, within an ulp of the C library's all over
// the range they serve, also where the argument nearly meets a multiple of pi/2
// and the reduced argument keeps few of its bits.
TEST(ReducedTrig, WithinAnUlpOfTheLibrary) {
#if !VORLAN_TRIG_REDUCED
    GTEST_SKIP() << "the library's sine and cosine here";
#else
    const auto ulps = [](Ext value, Ext library) {
        int exponent = 0;
        frexpl(library, &exponent);
        return fabsl(value - library) / ldexpl(1, exponent - LDBL_MANT_DIG);
    };
    const auto expect_close = [&](Ext a) {
        ASSERT_LE(ulps(reduced_sine(a), sinl(a)), 1) << static_cast<double>(a);
        ASSERT_LE(ulps(reduced_cosine(a), cosl(a)), 1) << static_cast<double>(a);
    };
    std::mt19937_64 random(28);
    std::uniform_real_distribution<Ext> anywhere(0.78L, 256);
    for (int i = 0; i < 200000; ++i) {
        const Ext a = anywhere(random);
        expect_close(a), expect_close(-a), expect_close(Ext(to_single(a)));
    }
    const Ext quarter = 1.57079632679489661923132169163975144L;
    for (int k = 1; k <= 162; ++k) {
        Ext a = nextafterl(k * quarter, 0);
        for (int i = 0; i < 5; ++i, a = nextafterl(a, 256)) expect_close(a), expect_close(-a);
    }
    for (Ext a : {0.78L, 0.785398163397448309615L, 255.999L, 3.1415926535897932385L}) expect_close(a);
    // Near pi the sine is pi minus the argument: the x87 long double nearest pi is above it by 5.0165576126683320e-20.
    EXPECT_NEAR(static_cast<double>(reduced_sine(3.14159265358979323851L) / -5.0165576126683320e-20L), 1.0, 1e-15);
#endif
}
