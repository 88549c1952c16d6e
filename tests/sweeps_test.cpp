// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "show/entries/circle_chain.h"
#include "show/entries/sweeps.h"
#include "show/transition.h"
#include "state/show_state.h"
#include "test_machine.h"

namespace {

struct Sweep {
    const char* name;
    void (*body)();                 // one frame; for S6 its whole v loop
    TimedScene Constants::*scene;   // null for S6, which has no time
    bool in_viewport;               // S8 on: scene coordinates start at (1, 8)
};

const Sweep s3{"S3", s3_frame, &Constants::s3, false};
const Sweep s6{"S6", s6_sweep, nullptr, false};
const Sweep s8{"S8", s8_frame, &Constants::s8, true};
const Sweep s9{"S9", s9_frame, &Constants::s9, true};
const Sweep s10{"S10", s10_frame, &Constants::s10, true};
const Sweep s11{"S11", s11_frame, &Constants::s11, true};
const Sweep s19{"S19", s19_frame, &Constants::s19, true};

// The machine as the sweep finds it, every pixel it may reach holding `fill`.
void machine_for(const Sweep& sweep, const Constants& set, int fill) {
    fresh_screen(set);
    if (sweep.in_viewport)
        set_viewport(1, 8, 310, 191, fill, 1);
    else
        std::memset(machine().screen.pixels, fill, sizeof machine().screen.pixels);
}

// Runs the sweep for the single x given, at time t (S6: phase v).
void one_step(const Sweep& sweep, float x, float time) {
    if (sweep.scene) {
        (show_state().constants.*sweep.scene).sweep = Loop{x, x, 1};
        show_state().vars.t = time;
    } else {
        show_state().constants.s6_phase = Loop{time, time, 1};
        show_state().constants.s6_sweep = Loop{x, x, 1};
    }
    sweep.body();
}

struct Pixel {
    int x, y;  // scene coordinates
};

Pixel on_screen(const Sweep& sweep, Pixel p) { return sweep.in_viewport ? Pixel{p.x + 1, p.y + 8} : p; }

// S6 reprints its row (row 7, columns 3 to 27) after every step: those cells are not the curve's.
bool in_reprinted_row(int x, int y) { return y >= 48 && y <= 55 && x >= 16 && x <= 215; }

// Compares the screen with `expected`, outside the reprinted row; describes the first few differences.
std::string differences(const uint8_t (&expected)[screen_height][screen_width]) {
    std::string found;
    int n = 0;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (!in_reprinted_row(x, y) && machine().screen.pixels[y][x] != expected[y][x] && n++ < 5)
                found += " (" + std::to_string(x) + "," + std::to_string(y) + ")=" +
                         std::to_string(machine().screen.pixels[y][x]) + " not " + std::to_string(expected[y][x]);
    return found;
}

}  // namespace

// Steps per frame follow from accumulating x in single precision; each step plots twice.
TEST(Sweeps, StepsPerFrameInBothPrograms) {
    struct Case {
        const Sweep& sweep;
        int64_t vorlan_steps, alt_steps;  // per frame; S6: over all its 200 passes of v
    } cases[] = {
        {s3, 2000, 1000},    {s6, 200 * 121, 200 * 121}, {s8, 1800, 901},    {s9, 1800, 901},
        {s10, 3001, 901},    {s11, 3334, 1001},          {s19, 2000, 1001},
    };
    for (const Constants* set : {&vorlan_constants, &vorlan_alt_constants}) {
        bool alt = set == &vorlan_alt_constants;
        for (const Case& c : cases) {
            machine_for(c.sweep, *set, 0);
            if (c.sweep.scene) show_state().vars.t = ((*set).*c.sweep.scene).time_step;  // the first frame
            EXPECT_EQ(charges(&Costs::plot, c.sweep.body), 2 * (alt ? c.alt_steps : c.vorlan_steps))
                << set->program << " " << c.sweep.name;
        }
    }
    machine_for(s6, vorlan_constants, 0);
    EXPECT_EQ(charges(&Costs::print_call, s6_sweep), 200 * 121) << "S6 reprints its row after every step";
}

// One step at a chosen x and time: the drawn pixel, then the erased one at the
// lagged time, and nothing else. Expected pixels worked out on their own from
// the formulas in extended precision; some cases tell it from a careless
// single-precision evaluation, noted with what that would give.
TEST(Sweeps, OnePairStepDrawsThenErases) {
    struct Case {
        const Sweep& sweep;
        float x, time;
        Pixel drawn, erased;  // scene coordinates; drawn.x < -1000: nothing lands on the screen
        int colour;           // of the drawn pixel (S3 and S19: band colour 15 given, so 3)
    } cases[] = {
        {s3, 2.5f, 0.6f, {164, 119}, {184, 113}, 3},  // erased point differs in x and y
        {s6, 37, 183.4f, {177, 62}, {142, 62}, 3},
        {s6, 0, 180, {160, 80}, {160, 80}, 3},        // x = 0: both points the centre, which ends dark
        {s8, 41.25f, 3.05f, {173, 115}, {165, 115}, 3},
        {s8, 0, 0.05f, {160, 100}, {160, 100}, 3},
        {s8, 56.599422f, 3.0499983f, {162, 103}, {173, 103}, 3},  // lagged time rounded to single: 174
        {s9, 12.3f, 5.5f, {149, 114}, {148, 114}, 3},
        {s9, 83.25048f, 0.05f, {-9999, 0}, {-9999, 0}, 3},  // y = 116064 wraps to -15008: nothing drawn
        {s10, 21.6f, 1.7f, {139, 176}, {141, 176}, 3},
        {s11, 71.7f, 8.8f, {94, 140}, {91, 130}, 2},  // erased point differs in x and y
        {s11, 0, 0.1f, {160, 100}, {160, 100}, 2},
        {s19, 44.45f, 7.3f, {253, 157}, {256, 157}, 3},
        {s19, 64.299324f, 0.02f, {179, 122}, {188, 122}, 3},  // x squared rounded to single: y 121
    };
    for (const Case& c : cases) {
        machine_for(c.sweep, vorlan_constants, 1);
        show_state().vars.band_colour = 15;
        uint8_t expected[screen_height][screen_width];
        std::memcpy(expected, machine().screen.pixels, sizeof expected);
        if (c.drawn.x > -1000) {
            Pixel d = on_screen(c.sweep, c.drawn), e = on_screen(c.sweep, c.erased);
            expected[d.y][d.x] = static_cast<uint8_t>(c.colour);
            expected[e.y][e.x] = 0;
        }
        ASSERT_NO_THROW(one_step(c.sweep, c.x, c.time)) << c.sweep.name;
        EXPECT_EQ(differences(expected), "") << c.sweep.name << " x " << c.x << " at " << c.time;
    }
}

// S3 and S19 draw in the band colour that the step before left: 15 when its
// erased x lay between 90 and 130, else 1; S3's very first point in colour 0.
// A y of x alone is computed at the first frame and remembered: later frames
// must leave the same pictures at the same show times as computing it afresh.
TEST(Sweeps, RememberedYsGiveTheSamePicturesAndTimes) {
    struct Run {
        std::vector<uint8_t> pixels;
        FineClocks now;
    };
    auto frames = [](const Sweep& sweep, bool forget) {
        machine_for(sweep, vorlan_constants, 0);
        const TimedScene& timing = show_state().constants.*sweep.scene;
        for (int frame = 0; frame < 3; ++frame) {
            if (forget) show_state().sweep_memo = SweepMemo{};
            show_state().vars.t = show_state().vars.t + timing.time_step;
            sweep.body();
        }
        const auto& pixels = machine().screen.pixels;
        return Run{std::vector<uint8_t>(&pixels[0][0], &pixels[0][0] + sizeof pixels), machine().now_fine};
    };
    for (const Sweep* sweep : {&s8, &s9, &s10, &s19}) {
        const Run remembered = frames(*sweep, false);
        EXPECT_GT(show_state().sweep_memo.known, 100) << sweep->name;
        const Run computed = frames(*sweep, true);
        EXPECT_EQ(remembered.pixels, computed.pixels) << sweep->name;
        EXPECT_EQ(remembered.now, computed.now) << sweep->name;
    }
}

TEST(Sweeps, BandColourFollowsThePreviousErasedPoint) {
    struct Case {
        const Sweep& sweep;
        float band_before, x, time;
        Pixel drawn;
        int drawn_value;  // pixel value: colour 15 is drawn as 3
        float stored_x;   // the coordinate store after the step: the erased x
        float band_after;
    } cases[] = {
        {s3, 0, 0, 0.05f, {165, 100}, 0, 145.05618f, 1},  // the show's very first point
        {s3, 1, 3.8f, 0.05f, {95, 100}, 1, 111.32134f, 15},
        {s3, 15, 3.5f, 0.05f, {120, 100}, 3, 139.3098f, 1},  // drawn inside the band, erased outside
        {s19, 15, 10, 2.2f, {139, 75}, 3, 149.13634f, 1},
        {s19, 1, 16.5f, 2.2f, {100, 172}, 1, 108.37377f, 15},
    };
    for (const Case& c : cases) {
        machine_for(c.sweep, vorlan_constants, 2);
        show_state().vars.band_colour = c.band_before;
        one_step(c.sweep, c.x, c.time);
        Pixel d = on_screen(c.sweep, c.drawn);
        EXPECT_EQ(machine().screen.pixels[d.y][d.x], c.drawn_value) << c.sweep.name << " x " << c.x;
        EXPECT_EQ(show_state().vars.X, c.stored_x) << c.sweep.name << " x " << c.x;
        EXPECT_EQ(show_state().vars.band_colour, c.band_after) << c.sweep.name << " x " << c.x;
    }
}

// Run to its limit, S3 hands S19 colour 1: its last erased point lies near column 241.
TEST(Sweeps, S3RunToItsLimitLeavesBandColourOne) {
    for (const Constants* set : {&vorlan_constants, &vorlan_alt_constants}) {
        machine_for(s3, *set, 0);
        int frames = 0;
        for (show_state().vars.t = 0; show_state().vars.t <= set->s3.limit; ++frames) {
            show_state().vars.t = show_state().vars.t + set->s3.time_step;
            s3_frame();
        }
        EXPECT_EQ(frames, set == &vorlan_constants ? 200 : 100);
        EXPECT_NEAR(show_state().vars.X, 241, 0.5) << set->program;
        EXPECT_EQ(show_state().vars.band_colour, 1) << set->program;
    }
}

TEST(CircleChain, OnePassOfCirclePairsColourTwoFirst) {
    struct Case {
        const Constants& set;
        int64_t pairs;
    } cases[] = {{vorlan_constants, 1001}, {vorlan_alt_constants, 201}};
    for (const Case& c : cases) {
        fresh_screen(c.set);
        EXPECT_EQ(charges(&Costs::circle_call, circle_chain_sweep), 2 * c.pairs) << c.set.program;
        EXPECT_EQ(show_state().vars.pair_counter, c.pairs) << c.set.program;

        // The last pair, a just below 2: the colour-2 circle at (190.93, 129.19),
        // radius 24.11, drawn over nothing later; the colour-0 one at
        // (194.63, 133.84), radius 104.63, drawn last of all.
        fresh_screen();
        std::memset(machine().screen.pixels, 1, sizeof machine().screen.pixels);
        circle_chain_sweep();
        const Pixel last_coloured[] = {{215, 129}, {167, 129}, {191, 109}, {191, 149}};
        for (Pixel p : last_coloured) EXPECT_EQ(machine().screen.pixels[p.y][p.x], 2) << c.set.program << " " << p.x << "," << p.y;
        const Pixel last_background[] = {{300, 134}, {90, 134}, {195, 47}};
        for (Pixel p : last_background) EXPECT_EQ(machine().screen.pixels[p.y][p.x], 0) << c.set.program << " " << p.x << "," << p.y;
    }
}

// The first background circles have radii below 0.5: only their centre pixel,
// on row 200, below the screen, so nothing is set; the next one reaches row 199.
TEST(CircleChain, FirstBackgroundCirclesSetNothing) {
    struct Case {
        const Constants& set;
        float last_a;
        bool any_background_pixel;
    } cases[] = {
        {vorlan_constants, 0.0045f, false},  // a = 0, 0.002, 0.004
        {vorlan_constants, 0.0065f, true},   // and a = 0.006: radius 0.61
        {vorlan_alt_constants, 0.005f, false},
        {vorlan_alt_constants, 0.015f, true},
    };
    for (const Case& c : cases) {
        fresh_screen();
        std::memset(machine().screen.pixels, 2, sizeof machine().screen.pixels);  // the colour-2 circles change nothing
        show_state().constants = c.set;
        show_state().constants.s7_sweep.to = c.last_a;
        circle_chain_sweep();
        bool any = false;
        for (const auto& row : machine().screen.pixels)
            for (uint8_t value : row) any |= value == 0;
        EXPECT_EQ(any, c.any_background_pixel) << c.set.program << " up to a = " << c.last_a;
    }
}

// busy_pause only takes time: every pass costs its loop step and three
// functions, whether the host computes them or not, and X keeps the last product.
TEST(BusyPause, ChargesEveryPassAndKeepsTheLastProduct) {
    for (const Constants* set : {&vorlan_constants, &vorlan_alt_constants}) {
        fresh_machine(*set);
        const Loop& pause = set->busy_pause;
        int64_t passes = 0;
        float last = 0;
        for (float x = pause.from; x <= pause.to; x = x + pause.step, ++passes) last = x;
        const Costs& cost = machine().cost;
        const FineClocks before = machine().now_fine;
        busy_pause();
        EXPECT_EQ(machine().now_fine - before, passes * (cost.loop_pass + 3 * cost.math_function)) << set->program;
        EXPECT_EQ(show_state().vars.X, to_single(tangent(sine(cosine(last))) * last)) << set->program;
    }
}
