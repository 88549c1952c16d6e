// SPDX-License-Identifier: MIT
// What a moment of a run holds: every field of the run's state is either in one
// of the moment's sections (a seek puts it back) or the run's own (a seek keeps
// it), and the sections say which.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "show/moment.h"
#include "show/run.h"
#include "show/show_length.h"

namespace {

// A run at the middle of S8, whose sweep remembers the passes it computed.
Show* show_inside_a_sweep() {
    Show* show = show_create(vorlan_constants, MachineOptions{});
    const SceneStarts& starts = show_scene_starts(vorlan_constants, false);
    show_seek(show, (starts.at[8] + starts.at[9]) / 2 / (912 * 262 / 12));
    show_next_frame(show);
    return show;
}

// The section whose bytes begin or hold `field` (its first byte), or "" when none does.
std::string section_holding(Show& show, const void* field) {
    const unsigned char* p = static_cast<const unsigned char*>(field);
    for (int i = 0; i < moment_section_count; ++i) {
        const MomentSection& s = moment_sections[i];
        const unsigned char* at = s.at(show);
        if (p == at || (p > at && p < at + s.bytes(show))) return s.name;
    }
    return "";
}

struct Field {
    const char* name;
    const void* at;
    const char* section;  // "" for the run's own
};

void expect_sections(Show& show, std::initializer_list<Field> fields) {
    for (const Field& f : fields) EXPECT_EQ(section_holding(show, f.at), f.section) << f.name;
}

// Every field of Machine, ShowState and SweepMemo, in order, bound by name: a
// field added to one of them fails to compile here until it is listed, with
// the section that holds it or as the run's own, and the moment table agrees.
TEST(Moment, EveryFieldIsInItsSectionOrTheRunsOwn) {
    Show* show = show_inside_a_sweep();
    ASSERT_GT(show->state.sweep_memo.known, 0);

    auto& [now_fine, next_event_fine, next_music_tick, next_frame, next_key, host_pace, host_start_ns, cost, charged,
           screen, sound, keyboard, key_tests_ahead, random, synth, scripted_next, speaker, render_audio,
           frames_presented, frame, audio, frame_ready, scene, scenes_begun, scene_first_frame, caption, unseen_until,
           in_stretch, unseen_frames, stretch_over, figures, ended, exit_status, report, options, math_memo,
           scripted_keys, key_is_live, scripted_count, observers, observer_count, stretch, handed_from,
           hand_from_scene, scene_seek_from] = show->machine;
    const char* after = "machine, after the frame buffer";
    expect_sections(*show, {
        {"now_fine", &now_fine, "machine"}, {"next_event_fine", &next_event_fine, "machine"},
        {"next_music_tick", &next_music_tick, "machine"}, {"next_frame", &next_frame, "machine"},
        {"next_key", &next_key, "machine"}, {"host_pace", &host_pace, "machine"},
        {"host_start_ns", &host_start_ns, "machine"}, {"cost", &cost, "machine"}, {"charged", &charged, "machine"},
        // The screen's pixels first, four to a byte; the rest of it after them.
        {"screen", &screen, "frame buffer"}, {"screen.graphics_mode", &screen.graphics_mode, after},
        {"sound", &sound, after}, {"keyboard", &keyboard, after}, {"key_tests_ahead", &key_tests_ahead, after},
        {"random", &random, after}, {"synth", &synth, after}, {"scripted_next", &scripted_next, after},
        {"speaker", &speaker, after}, {"render_audio", &render_audio, after},
        {"frames_presented", &frames_presented, after}, {"frame", &frame, after}, {"audio", &audio, after},
        {"frame_ready", &frame_ready, after}, {"scene", &scene, after},
        // The scene starts this moment's run has met: a seek back forgets those after it.
        {"scenes_begun", &scenes_begun, after}, {"scene_first_frame", &scene_first_frame, after},
        {"caption", &caption, after},
        {"unseen_until", &unseen_until, after}, {"in_stretch", &in_stretch, after},
        {"unseen_frames", &unseen_frames, after}, {"stretch_over", &stretch_over, after}, {"figures", &figures, after},
        {"ended", &ended, after}, {"exit_status", &exit_status, after}, {"report", &report, after},
        // The run's own: as it was made, its keys and its listeners outlast any seek.
        {"options", &options, ""}, {"math_memo", &math_memo, ""}, {"scripted_keys", &scripted_keys, ""},
        {"key_is_live", &key_is_live, ""}, {"scripted_count", &scripted_count, ""}, {"observers", &observers, ""},
        {"observer_count", &observer_count, ""}, {"stretch", &stretch, ""}, {"handed_from", &handed_from, ""},
        {"hand_from_scene", &hand_from_scene, ""}, {"scene_seek_from", &scene_seek_from, ""},
    });
    // The machine's sections end where the run's own fields begin, its last field whole.
    for (int i = 0; i < moment_section_count; ++i)
        if (moment_sections[i].name == std::string(after)) {
            const unsigned char* end = moment_sections[i].at(*show) + moment_sections[i].bytes(*show);
            EXPECT_GE(end, reinterpret_cast<const unsigned char*>(&report) + sizeof report);
            EXPECT_LE(end, reinterpret_cast<const unsigned char*>(&options));
        }

    auto& [vars, constants, sweep_memo] = show->state;
    auto& [curve, known, x, y, memo_cost] = sweep_memo;
    expect_sections(*show, {
        {"vars", &vars, "variables"}, {"constants", &constants, ""},  // the program's: the same all run long
        {"curve", &curve, "sweep curve"}, {"known", &known, "sweep passes known"}, {"x", &x, "sweep x"},
        {"y", &y, "sweep y"}, {"cost", &memo_cost, "sweep cost"},
    });
    // The passes known, and only those.
    for (const char* name : {"sweep x", "sweep y", "sweep cost"})
        for (int i = 0; i < moment_section_count; ++i)
            if (std::string(moment_sections[i].name) == name) {
                const size_t element = name == std::string("sweep x") ? sizeof x[0] : name == std::string("sweep y") ? sizeof y[0] : sizeof memo_cost[0];
                EXPECT_EQ(moment_sections[i].bytes(*show), static_cast<size_t>(known) * element) << name;
            }
    show_destroy(show);
}

// A moment put back is the one saved, whatever ran in between; the run's own fields stay as they are now.
TEST(Moment, ARestoredMomentIsTheSavedOneAndTheRunKeepsItsOwn) {
    Show* show = show_inside_a_sweep();
    ASSERT_GT(show->state.sweep_memo.known, 0);
    std::string saved(moment_bytes(*show), '\0');
    moment_save(*show, reinterpret_cast<unsigned char*>(saved.data()));
    const int64_t frame_then = show->machine.frames_presented;
    const float t_then = show->state.vars.t;
    const int known_then = show->state.sweep_memo.known;

    show_seek(show, show->machine.frames_presented + 2000);  // on into a later scene: another curve, other variables
    show_observe(show, Observer{[](void*, const ShowEvent&) {}, nullptr});
    moment_restore(*show, reinterpret_cast<const unsigned char*>(saved.data()));

    EXPECT_EQ(show->machine.frames_presented, frame_then);
    EXPECT_EQ(show->state.vars.t, t_then);
    EXPECT_EQ(show->state.sweep_memo.known, known_then);
    EXPECT_EQ(show->machine.observer_count, 1);
    // Byte for byte, but for the fiber's part: its record holds the host's context of the latest switch.
    size_t sections = 0;
    for (int i = 0; i < moment_section_count; ++i) sections += moment_sections[i].bytes(*show);
    std::string again(moment_bytes(*show), '\0');
    moment_save(*show, reinterpret_cast<unsigned char*>(again.data()));
    ASSERT_EQ(again.size(), saved.size());
    size_t differs = 0;
    while (differs < sections && again[differs] == saved[differs]) ++differs;
    EXPECT_EQ(differs, sections) << "first differing byte";
    show_destroy(show);
}

}  // namespace
