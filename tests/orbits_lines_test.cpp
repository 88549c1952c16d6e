// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>

#include "show/entries/line_figures.h"
#include "show/entries/orbits.h"
#include "state/show_state.h"
#include "state/show_state.h"
#include "test_machine.h"

namespace {

// The screen as S8 leaves it for S12 to S15: its viewport in force.
void screen_after_s8(const Constants& set) {
    fresh_screen(set);
    set_viewport(1, 8, 310, 191, not_given, 1);
}

struct LoopCase {
    const char* scene;
    void (*body)();
    FineClocks Costs::*drawn;  // the call each inner step makes
    int calls_per_step;
    int64_t vorlan_frames, vorlan_steps;  // steps: inner passes over all frames
    int64_t alt_frames, alt_steps;
};

// S4's body is one frame (the sequence runs its 2000 / 1000); S5 has no frame loop.
const LoopCase loop_cases[] = {
    {"S4", s4_frame, &Costs::print_call, 2, 0, 180, 0, 91},
    {"S5", s5_wipe, &Costs::line_call, 1, 0, 601172, 0, 180623},
    {"S12", s12_web, &Costs::line_call, 2, 200, 200 * 67, 491, 491 * 51},
    {"S13", s13_net, &Costs::line_call, 2, 634, 13311, 190, 3983},  // 12 lines rising to 30
    {"S14", s14_orbits, &Costs::print_call, 1, 4901, 4901 * 58, 1634, 1634 * 58},
    {"S15", s15_orbits, &Costs::print_call, 1, 4901, 4901 * 58, 3801, 3801 * 58},
};

class OrbitsAndLines : public ::testing::TestWithParam<bool> {
protected:
    bool alt() const { return GetParam(); }
    const Constants& set() const { return alt() ? vorlan_alt_constants : vorlan_constants; }
};

}  // namespace

// Frames and steps follow from accumulating each step in single precision.
TEST_P(OrbitsAndLines, OrbitAndLineLoopsMakeTheirCountedPasses) {
    for (const LoopCase& c : loop_cases) {
        screen_after_s8(set());
        show_state().vars.t = set().s4.time_step;  // S4's first frame
        int64_t passes = charges(&Costs::loop_pass, c.body);
        screen_after_s8(set());
        show_state().vars.t = set().s4.time_step;
        int64_t steps = charges(c.drawn, c.body) / c.calls_per_step;
        EXPECT_EQ(steps, alt() ? c.alt_steps : c.vorlan_steps) << c.scene;
        EXPECT_EQ(passes - steps, alt() ? c.alt_frames : c.vorlan_frames) << c.scene;
    }
}

// S16 prints from here, and S18's THE two rows further down.
TEST_P(OrbitsAndLines, S15LeavesTheCursorBelowItsLastCopy) {
    screen_after_s8(set());
    set_colors(1, 1);
    clear_screen();
    s15_orbits();
    EXPECT_EQ(machine().screen.cursor_row, alt() ? 13 : 20);
    EXPECT_EQ(machine().screen.cursor_column, 1);
}

// Only S4's two lines (rows 8 and 191) and its greeting rows stay.
TEST_P(OrbitsAndLines, WipeBlanksExactlyTheRowsBetweenTheLines) {
    fresh_screen(set());
    std::memset(machine().screen.pixels, 3, sizeof machine().screen.pixels);
    s5_wipe();
    for (int y = 0; y < screen_height; ++y) {
        const uint8_t expected = y >= 9 && y <= 190 ? 0 : 3;
        int matching = 0;
        for (int x = 0; x < screen_width; ++x) matching += machine().screen.pixels[y][x] == expected;
        EXPECT_EQ(matching, screen_width) << "pixel row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, OrbitsAndLines, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "vorlan_alt" : "vorlan"; });
