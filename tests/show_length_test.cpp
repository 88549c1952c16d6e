// SPDX-License-Identifier: MIT
// The show's length known before it runs: the scene-start table against whole
// runs of both programs, at speed 1 and at the fastest speed.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "show/run.h"
#include "show/show_length.h"

namespace {

// Runs each program's whole show with an observer that notes when each scene begins, then compares
// those times entry by entry with the stored table. The same measured times then check
// show_length, for the full show and for a single scene. A last group of calls pins the result 0
// for stretches or speeds that have no length.
void on_event(void* context, const ShowEvent& event) {
    if (event.kind == EventKind::scene_begin && event.scene >= 0 && event.scene < show_scene_count)
        static_cast<SceneStarts*>(context)->at[event.scene] = event.at;
}

SceneStarts measured(const Constants& set, double speed) {
    SceneStarts starts{};
    MachineOptions options;
    options.speed = speed;
    Show* show = show_create(set, options);
    show_observe(show, Observer{on_event, &starts});
    // The slot after the last scene holds the end of the run; on_event's range check keeps it from
    // writing there.
    starts.at[show_scene_count] = run_show(show, nullptr, nullptr).now;
    show_destroy(show);
    return starts;
}

// Written as a braced initializer, so a failing test prints the complete new table.
std::string as_source(const SceneStarts& starts) {
    std::string text = "{{";
    for (int i = 0; i <= show_scene_count; ++i) text += std::to_string(starts.at[i]) + (i < show_scene_count ? ", " : "}}");
    return text;
}

struct Case {
    const Constants* set;
    bool fast;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Case's namespace.
void PrintTo(const Case& c, std::ostream* out) { *out << c.set->program << (c.fast ? " at the fastest speed" : " at speed 1"); }

class ShowLength : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(ShowLength, TableIsWhatTheShowRuns) {
    const Case c = GetParam();
    const SceneStarts run = measured(*c.set, c.fast ? show_length_fast_speed : 1);
    const SceneStarts& table = show_scene_starts(*c.set, c.fast);
    for (int i = 0; i <= show_scene_count; ++i)
        ASSERT_EQ(table.at[i], run.at[i]) << (i < show_scene_count ? "start of S" + std::to_string(i) : "the end")
                                          << "; the table is now " << as_source(run);
    const double speed = c.fast ? show_length_fast_speed : 1;
    EXPECT_EQ(show_length(*c.set, speed, 0, show_scene_count - 1), run.at[show_scene_count]);
    // Both scene numbers are inclusive: 8 to 8 is S8 alone, from its start to S9's.
    EXPECT_EQ(show_length(*c.set, speed, 8, 8), run.at[9] - run.at[8]);
}

INSTANTIATE_TEST_SUITE_P(BothProgramsBothSpeeds, ShowLength,
                         testing::Values(Case{&vorlan_constants, false}, Case{&vorlan_constants, true},
                                         Case{&vorlan_alt_constants, false}, Case{&vorlan_alt_constants, true}),
                         [](const testing::TestParamInfo<Case>& info) {
                             // Test names may hold only letters, digits and underscores, and must
                             // differ between cases.
                             return std::string(info.param.set == &vorlan_constants ? "vorlan" : "vorlan_alt") +
                                    (info.param.fast ? "_fastest" : "_speed1");
                         });

TEST(ShowLengthOf, StretchesOutsideTheShowHaveNone) {
    // In turn: a first scene below 0, a last scene past S19, and an end before its beginning.
    const int bad[][2] = {{-1, 5}, {0, 20}, {9, 8}};
    for (const auto& stretch : bad) EXPECT_EQ(show_length(vorlan_constants, 1, stretch[0], stretch[1]), 0);
    EXPECT_EQ(show_length(vorlan_constants, 0, 0, 19), 0);
}
