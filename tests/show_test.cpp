// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "presenters/scene_table.h"
#include "scenes/tunes.h"
#include "services/keys.h"
#include "services/program.h"
#include "show/run.h"
#include "show/sequence.h"
#include "state/show_state.h"
#include "test_machine.h"

namespace {

constexpr int buffer_keys = 15;  // the BIOS keyboard buffer: a 16th key is forgotten

constexpr int timed_scenes[] = {3, 4, 7, 8, 9, 10, 11, 19};
const std::vector<int64_t> plain_frames_vorlan{200, 2000, 1, 200, 200, 100, 100, 700};
const std::vector<int64_t> plain_frames_alt{100, 1000, 1, 100, 100, 100, 100, 100};

std::vector<int64_t> frames_of_timed_scenes(const SceneTable& table) {
    std::vector<int64_t> frames;
    for (int scene : timed_scenes) frames.push_back(table.scenes[scene].frames);
    return frames;
}

InputClocks seconds(double s) { return static_cast<InputClocks>(s * timer_hz); }

// One whole run of the show, headless, with its scene table and every event.
// The Show stays alive for the test to read its machine.
struct WholeRun {
    Show* show = nullptr;
    SceneTable table{};
    EventLog log;
    ShowOutcome outcome{};

    WholeRun(const Constants& set, std::vector<InputClocks> keys = {}, double speed = 1) {
        MachineOptions options;
        options.speed = speed;
        options.keys = keys.data();
        options.key_count = static_cast<int>(keys.size());
        show = show_create(set, options);
        if (!show) return;
        show_observe(show, scene_table_observer(&table));
        show_observe(show, event_log_observer(&log));
        outcome = run_show(show, nullptr, nullptr);
    }
    ~WholeRun() { show_destroy(show); }
    WholeRun(const WholeRun&) = delete;
    WholeRun& operator=(const WholeRun&) = delete;
    const Machine& machine() const { return show->machine; }
};

}  // namespace

TEST(Keyboard, TakesOneKeyPerCallAndHoldsFifteen) {
    fresh_machine();
    EXPECT_FALSE(key_waiting());
    machine_press_key(machine(), 0);
    machine_press_key(machine(), 0);
    EXPECT_TRUE(key_waiting());
    EXPECT_TRUE(key_waiting());
    EXPECT_FALSE(key_waiting());
    for (int i = 0; i < 20; ++i) machine_press_key(machine(), i);
    int taken = 0;
    while (key_waiting()) ++taken;
    EXPECT_EQ(taken, buffer_keys);
}

TEST(Keyboard, EveryPressIsToldWithTheKeysWaitingAndAFullBufferDropsIt) {
    fresh_machine();
    for (int i = 0; i < buffer_keys + 2; ++i) machine_press_key(machine(), 100 + i);
    const std::vector<ShowEvent> presses = test_events().of(EventKind::key_pressed);
    ASSERT_EQ(presses.size(), static_cast<size_t>(buffer_keys + 2));
    for (int i = 0; i < buffer_keys + 2; ++i) {
        EXPECT_EQ(presses[i].at, 100 + i);  // stamped as the host said, not when it reached the buffer
        EXPECT_EQ(presses[i].waiting, std::min(i + 1, buffer_keys));
        EXPECT_EQ(presses[i].dropped, i >= buffer_keys);
    }
}

TEST(Keyboard, ScriptedKeysArriveWhenShowTimeReachesThem) {
    const InputClocks keys[] = {seconds(0.5), seconds(0.1)};  // any order
    MachineOptions options;
    options.keys = keys;
    options.key_count = 2;
    Show* show = show_create(vorlan_constants, options);
    ASSERT_NE(show, nullptr);
    show_enter(show);
    EXPECT_FALSE(key_waiting());
    charge(seconds(0.2) * fine_per_clock);
    EXPECT_TRUE(key_waiting());
    EXPECT_FALSE(key_waiting());
    charge(seconds(0.4) * fine_per_clock);
    EXPECT_TRUE(key_waiting());
    show_destroy(show);
}

TEST(SceneDone, AlwaysAsksTheKeyboardEvenWhenTimeIsUp) {
    fresh_machine();
    machine_press_key(machine(), 0);
    machine_press_key(machine(), 0);
    EXPECT_TRUE(scene_done(11, 10));   // time is up, and the key is used up too
    EXPECT_TRUE(scene_done(1, 10));    // the second key
    EXPECT_FALSE(scene_done(1, 10));
    EXPECT_FALSE(scene_done(10, 10));  // strictly greater
}

TEST(RandomToneFinale, PlaysTheSameTwoHundredAndFourTones) {
    fresh_machine();
    machine().sound.background = true;
    random_tone_finale();
    std::vector<unsigned> divisors;
    for (const ShowEvent& e : test_events().of(EventKind::queued)) divisors.push_back(e.entry.divisor.reload);
    ASSERT_EQ(divisors.size(), 204u);
    const int register_3[] = {150, 530, 223, 585, 363};
    const int register_4[] = {43, 96, 54, 49, 97};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(divisors[102 + i], 1193180u / register_3[i]) << i;
        EXPECT_EQ(divisors[153 + i], 1193180u / register_4[i]) << i;
    }
    uint32_t drawn_state = machine().random.x;
    fresh_machine();
    for (int i = 0; i < 351; ++i) random_unit();
    EXPECT_EQ(machine().random.x, drawn_state);  // 351 draws in all
}

class WholeShow : public ::testing::TestWithParam<bool> {
protected:
    const Constants& set() const { return GetParam() ? vorlan_alt_constants : vorlan_constants; }
};

TEST_P(WholeShow, RunsEveryScene) {
    WholeRun run(set());
    ASSERT_NE(run.show, nullptr);
    ASSERT_TRUE(run.outcome.ended);
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.report;
    const SceneTable& table = run.table;
    EXPECT_EQ(frames_of_timed_scenes(table), GetParam() ? plain_frames_alt : plain_frames_vorlan);
    for (int scene = 0; scene < show_scene_count; ++scene) {
        EXPECT_TRUE(table.scenes[scene].ran) << scene;
        if (scene > 0) {
            EXPECT_EQ(table.scenes[scene].start, table.scenes[scene - 1].end) << scene;
        }
    }
    EXPECT_FALSE(run.machine().speaker.on);
    EXPECT_FALSE(run.machine().screen.graphics_mode);  // the display is back in the mode it started in
    ASSERT_FALSE(run.log.events.empty());
    EXPECT_EQ(run.log.events.back().kind, EventKind::show_end);  // nothing happens after the end

    // The sound, in the order it was queued: S0's silence and the first transition's
    // thirty, then each tune, the later transitions' silences behind tunes 1 and 2.
    std::vector<ShowEvent> entries = run.log.of(EventKind::queued);
    auto in_scene = [&](const ShowEvent& e, int scene) {
        return e.at >= table.scenes[scene].start && e.at <= table.scenes[scene].end;
    };
    ASSERT_GE(entries.size(), 31u + 3 * 76 + 30);
    EXPECT_EQ(entries[0].entry.length.count, 1650u);
    size_t next = 1;
    auto expect_silences = [&](const char* where) {
        for (int i = 0; i < 30; ++i, ++next)
            EXPECT_EQ(entries[next].entry.length.count, 66u) << where << " silence " << i;
    };
    auto expect_tune = [&](int scene) {
        ASSERT_LE(next + 76, entries.size()) << "tune in S" << scene;
        for (int i = 0; i < 76; ++i, ++next) {
            EXPECT_EQ(entries[next].entry.length.count, i % 2 == 0 ? 123u : 16u) << "tune in S" << scene << " entry " << i;
            EXPECT_TRUE(in_scene(entries[next], scene)) << "tune in S" << scene << " entry " << i;
        }
    };
    expect_silences("after S0");
    expect_tune(1);
    expect_silences("after S1");
    expect_tune(2);
    expect_silences("after S2");
    for (int scene : {6, 7, 11, 14, 15}) expect_tune(scene);
    int finale = 0;
    for (; next < entries.size(); ++next, ++finale) {
        EXPECT_EQ(entries[next].entry.length.count, 33u);
        EXPECT_TRUE(in_scene(entries[next], 17));
    }
    EXPECT_EQ(finale, 204);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, WholeShow, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "vorlan_alt" : "vorlan"; });

TEST(WholeShowKeys, ThreeKeysDuringTheOpeningEndS3AndS4AndAreUsedUpByS7) {
    WholeRun run(vorlan_alt_constants, {seconds(0.5), seconds(0.6), seconds(0.7)});
    ASSERT_NE(run.show, nullptr);
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.report;
    EXPECT_EQ(frames_of_timed_scenes(run.table), (std::vector<int64_t>{1, 1, 1, 100, 100, 100, 100, 100}));
}

namespace {

// An event with what its pointers showed copied out while they were valid.
struct SeenEvent {
    EventKind kind;
    InputClocks at;
    int scene;
    InputClocks start;
    int64_t frames;
    uint64_t digest;
    std::string name;
    uint8_t entry_kind;
    uint32_t entry_periods;
    uint16_t entry_divisor;
    bool operator==(const SeenEvent&) const = default;
};

void see_event(void* events, const ShowEvent& e) {
    static_cast<std::vector<SeenEvent>*>(events)->push_back(SeenEvent{e.kind, e.at, e.scene, e.start, e.frames, e.digest,
                                                                      e.name ? e.name : "", e.entry.kind,
                                                                      e.entry.length.count, e.entry.divisor.reload});
}

}  // namespace

// What the window shows the viewer about keys: how many wait, and whether the
// running scene looks for one after each frame (the timed scenes, S7's one pass).
TEST(WholeShowKeys, FramesTellWhichScenesReadKeysAndHowManyWait) {
    struct Seen {
        bool reads[20] = {};
        bool not_reads[20] = {};
        std::vector<int> waiting_in_s0, waiting_in_s3, waiting_in_s5;
    } seen;
    const InputClocks keys[] = {seconds(1), seconds(1.5)};
    MachineOptions options;
    options.keys = keys;
    options.key_count = 2;
    Show* show = show_create(vorlan_alt_constants, options);
    ASSERT_NE(show, nullptr);
    ShowOutcome outcome = run_show(show, [](void* context, const Frame& frame) {
        Seen& s = *static_cast<Seen*>(context);
        (frame.scene_reads_keys ? s.reads : s.not_reads)[frame.scene] = true;
        if (frame.scene == 0) s.waiting_in_s0.push_back(frame.keys_waiting);
        if (frame.scene == 3) s.waiting_in_s3.push_back(frame.keys_waiting);
        if (frame.scene == 5) s.waiting_in_s5.push_back(frame.keys_waiting);
    }, &seen);
    EXPECT_EQ(outcome.status, 0);
    show_destroy(show);
    for (int scene = 0; scene < 20; ++scene) {
        const bool timed = std::find(std::begin(timed_scenes), std::end(timed_scenes), scene) != std::end(timed_scenes);
        EXPECT_EQ(seen.reads[scene], timed) << "S" << scene;
    }
    for (int scene : {0, 1, 2, 5, 6, 12, 13, 14, 15, 17}) EXPECT_TRUE(seen.not_reads[scene]) << "S" << scene;
    // Both keys wait through S0 to S2 (none at first, then one, then two); S3 takes one and S4 the other.
    EXPECT_EQ(seen.waiting_in_s0.front(), 0);
    EXPECT_EQ(seen.waiting_in_s0.back(), 2);
    ASSERT_FALSE(seen.waiting_in_s3.empty());
    EXPECT_EQ(seen.waiting_in_s3.front(), 2);
    ASSERT_FALSE(seen.waiting_in_s5.empty());
    EXPECT_EQ(seen.waiting_in_s5.front(), 0);
}

TEST(WholeShowKeys, SameOptionsGiveTheSameRunBitForBit) {
    auto one_run = [](std::vector<SeenEvent>* events, std::vector<uint64_t>* digests) {
        const InputClocks keys[] = {seconds(1), seconds(40), seconds(41)};
        MachineOptions options;
        options.keys = keys;
        options.key_count = 3;
        Show* show = show_create(vorlan_alt_constants, options);
        ASSERT_NE(show, nullptr);
        SceneTable table{};
        show_observe(show, scene_table_observer(&table));
        show_observe(show, Observer{see_event, events});
        ShowOutcome outcome = run_show(show, nullptr, nullptr);
        EXPECT_EQ(outcome.status, 0) << outcome.report;
        show_destroy(show);
        for (const SceneRecord& r : table.scenes) digests->push_back(r.digest);
    };
    std::vector<SeenEvent> first_events, second_events;
    std::vector<uint64_t> first_digests, second_digests;
    one_run(&first_events, &first_digests);
    one_run(&second_events, &second_digests);
    EXPECT_GT(first_events.size(), 1000u);
    for (size_t i = 0; i < std::min(first_events.size(), second_events.size()); ++i)
        ASSERT_TRUE(first_events[i] == second_events[i]) << "event " << i << " at " << first_events[i].at;
    EXPECT_EQ(first_events.size(), second_events.size());
    EXPECT_EQ(first_digests, second_digests);
}

TEST(RunShow, ARunTimeErrorStopsTheShowWithTheServiceNamed) {
    // S4's swarm reaches row 40 when its points run to x = 30: move_cursor refuses it.
    Constants broken = vorlan_alt_constants;
    broken.s4.sweep.to = 30;
    WholeRun run(broken);
    ASSERT_NE(run.show, nullptr);
    EXPECT_TRUE(run.outcome.ended);
    EXPECT_EQ(run.outcome.status, runtime_error_status);
    const std::string report = run.outcome.report;
    EXPECT_EQ(report.rfind("run-time error in move_cursor: ", 0), 0u) << report;
    EXPECT_NE(report.find("row"), std::string::npos) << report;
    EXPECT_EQ(run.machine().scene, 4);
    EXPECT_FALSE(run.machine().speaker.on);
    EXPECT_FALSE(run.machine().sound.player_running);
    EXPECT_FALSE(run.machine().screen.graphics_mode);
}

TEST(WholeShowKeys, AKeyWaitingWhenTheLimitIsPassedIsUsedUpThere) {
    InputClocks s3_last_test = WholeRun(vorlan_alt_constants).table.scenes[3].end;
    // During S3's last frame, just before its end test.
    WholeRun run(vorlan_alt_constants, {s3_last_test - 50});
    ASSERT_NE(run.show, nullptr);
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.report;
    EXPECT_EQ(run.table.scenes[3].frames, 100);
    EXPECT_EQ(run.table.scenes[4].frames, 1000);  // the key did not reach S4
}

TEST(WholeShowSpeed, SpeedScalesTheWorkButNotTheSound) {
    SceneRecord wipe, finale;
    {
        WholeRun plain(vorlan_alt_constants);
        wipe = plain.table.scenes[5];
        finale = plain.table.scenes[17];
    }
    WholeRun twice(vorlan_alt_constants, {}, 2);
    const SceneRecord* scenes = twice.table.scenes;
    // S5 is all drawing: half the time. S17 waits on the tones queued behind tune 1,
    // which sound as long at any speed: nearly the same time.
    double wipe_ratio = static_cast<double>(scenes[5].end - scenes[5].start) / static_cast<double>(wipe.end - wipe.start);
    double finale_ratio =
        static_cast<double>(scenes[17].end - scenes[17].start) / static_cast<double>(finale.end - finale.start);
    EXPECT_NEAR(wipe_ratio, 0.5, 0.001);
    EXPECT_NEAR(finale_ratio, 1.0, 0.05);
}

// A host driving the show frame by frame, as the window does: consecutive
// numbered frames, a key between frames, and a second show in the same process.
TEST(DrivenShow, FramesComeInOrderKeysArriveBetweenThemAndShowsStayApart) {
    struct Driven {
        Show* show;
        SceneTable table{};
        int64_t next_number = 0;
        bool ended = false;

        explicit Driven(const Constants& set) : show(show_create(set, MachineOptions{})) {
            if (show) show_observe(show, scene_table_observer(&table));
        }
        ~Driven() { show_destroy(show); }
        // One frame; false once the show is over.
        const Frame* step() {
            const Frame* frame = ended ? nullptr : show_next_frame(show);
            if (!frame) return nullptr;
            EXPECT_EQ(frame->number, next_number);
            EXPECT_EQ(frame->start, next_number * frame_clocks);
            EXPECT_EQ(frame->end, frame->start + frame_clocks);
            if (frame->last)  // handed over where the show ended, inside its span
                EXPECT_TRUE(frame->now >= frame->start && frame->now < frame->end) << frame->now;
            else
                EXPECT_GE(frame->now, frame->end);
            ++next_number;
            ended = frame->last;
            return frame;
        }
    };
    Driven first(vorlan_alt_constants);
    ASSERT_NE(first.show, nullptr);
    std::unique_ptr<Driven> second;
    int s3_frames_seen = 0;
    while (const Frame* frame = first.step()) {
        if (frame->number == 5) {
            // A second show, a few frames of it, then back to the first.
            second = std::make_unique<Driven>(vorlan_alt_constants);
            ASSERT_NE(second->show, nullptr);
            for (int i = 0; i < 3; ++i) ASSERT_NE(second->step(), nullptr);
        }
        if (frame->scene == 3 && ++s3_frames_seen == 10) show_press_key(first.show, frame->now);
    }
    ASSERT_TRUE(second);
    while (second->step()) {
    }
    ShowOutcome first_outcome = show_outcome(first.show);
    ShowOutcome second_outcome = show_outcome(second->show);
    EXPECT_TRUE(first_outcome.ended && second_outcome.ended);
    EXPECT_EQ(first_outcome.status, 0) << first_outcome.report;
    EXPECT_EQ(second_outcome.status, 0) << second_outcome.report;

    // The key ended S3 early and was used up there; everything else as in a plain run.
    std::vector<int64_t> keyed = frames_of_timed_scenes(first.table);
    EXPECT_GE(keyed[0], 1);
    EXPECT_LT(keyed[0], plain_frames_alt[0]);
    keyed[0] = plain_frames_alt[0];
    EXPECT_EQ(keyed, plain_frames_alt);
    EXPECT_EQ(frames_of_timed_scenes(second->table), plain_frames_alt);
}
