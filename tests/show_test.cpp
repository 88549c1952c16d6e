#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scenes/tunes.h"
#include "services/program.h"
#include "show/run.h"
#include "show/sequence.h"
#include "show/variables.h"
#include "test_machine.h"

namespace {

std::vector<int64_t> frames_of_timed_scenes() {
    std::vector<int64_t> frames;
    for (int scene : {3, 4, 7, 8, 9, 10, 11, 19}) frames.push_back(show_log.scenes[scene].frames);
    return frames;
}

InputClocks seconds(double s) { return static_cast<InputClocks>(s * timer_hz); }

std::string read_all(FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    return text;
}

}  // namespace

TEST(Keyboard, TakesOneKeyPerCallAndHoldsFifteen) {
    fresh_machine();
    EXPECT_FALSE(key_waiting());
    press_key(0);
    press_key(0);
    EXPECT_TRUE(key_waiting());
    EXPECT_TRUE(key_waiting());
    EXPECT_FALSE(key_waiting());
    for (int i = 0; i < 20; ++i) press_key(i);
    int taken = 0;
    while (key_waiting()) ++taken;
    EXPECT_EQ(taken, keyboard_buffer_keys);
}

TEST(Keyboard, ScriptedKeysArriveWhenShowTimeReachesThem) {
    fresh_machine();
    keyboard_script({seconds(0.5), seconds(0.1)});
    clock_reset(false);
    EXPECT_FALSE(key_waiting());
    charge(seconds(0.2) * fine_per_clock);
    EXPECT_TRUE(key_waiting());
    EXPECT_FALSE(key_waiting());
    charge(seconds(0.4) * fine_per_clock);
    EXPECT_TRUE(key_waiting());
}

TEST(SceneDone, AlwaysAsksTheKeyboardEvenWhenTimeIsUp) {
    fresh_machine();
    press_key(0);
    press_key(0);
    EXPECT_TRUE(scene_done(11, 10));   // time is up, and the key is used up too
    EXPECT_TRUE(scene_done(1, 10));    // the second key
    EXPECT_FALSE(scene_done(1, 10));
    EXPECT_FALSE(scene_done(10, 10));  // strictly greater
}

TEST(RandomToneFinale, PlaysTheSameTwoHundredAndFourTones) {
    fresh_machine();
    sound.background = true;
    FILE* trace = std::tmpfile();
    show_log.trace = trace;
    random_tone_finale();
    show_log.trace = nullptr;
    std::vector<unsigned> divisors;
    std::string text = read_all(trace);
    std::fclose(trace);
    for (size_t at = text.find("\"queued\""); at != std::string::npos; at = text.find("\"queued\"", at + 1)) {
        unsigned divisor = 0;
        std::sscanf(text.c_str() + text.find("\"divisor\":", at), "\"divisor\":%u", &divisor);
        divisors.push_back(divisor);
    }
    ASSERT_EQ(divisors.size(), 204u);
    const int register_3[] = {150, 530, 223, 585, 363};
    const int register_4[] = {43, 96, 54, 49, 97};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(divisors[102 + i], 1193180u / register_3[i]) << i;
        EXPECT_EQ(divisors[153 + i], 1193180u / register_4[i]) << i;
    }
    uint32_t drawn_state = random_state.x;
    random_reset();
    for (int i = 0; i < 351; ++i) random_unit();
    EXPECT_EQ(random_state.x, drawn_state);  // 351 draws in all
}

class WholeShow : public ::testing::TestWithParam<bool> {
protected:
    const Constants& set() const { return GetParam() ? vorlan_alt_constants : vorlan_constants; }
};

struct QueuedEntry {
    InputClocks at;
    unsigned periods, divisor;
};

std::vector<QueuedEntry> queued_entries(const std::string& trace) {
    std::vector<QueuedEntry> entries;
    for (size_t at = trace.find("{\"event\":\"queued\""); at != std::string::npos;
         at = trace.find("{\"event\":\"queued\"", at + 1)) {
        long long time;
        int kind;
        unsigned divisor, periods;
        std::sscanf(trace.c_str() + at, "{\"event\":\"queued\",\"at\":%lld,\"kind\":%d,\"divisor\":%u,\"periods\":%u", &time,
                    &kind, &divisor, &periods);
        entries.push_back(QueuedEntry{time, periods, divisor});
    }
    return entries;
}

TEST_P(WholeShow, RunsEveryScene) {
    sinks_reset();
    FILE* trace = std::tmpfile();
    show_log.trace = trace;
    RunResult result = run_show(set(), RunOptions{});
    show_log.trace = nullptr;
    std::string text = read_all(trace);
    std::fclose(trace);
    ASSERT_EQ(result.status, 0) << result.error;
    std::vector<int64_t> expected = GetParam() ? std::vector<int64_t>{100, 1000, 1, 100, 100, 100, 100, 100}
                                               : std::vector<int64_t>{200, 2000, 1, 200, 200, 100, 100, 700};
    EXPECT_EQ(frames_of_timed_scenes(), expected);
    for (int scene = 0; scene < scene_count; ++scene) {
        EXPECT_TRUE(show_log.scenes[scene].ran) << scene;
        if (scene > 0) {
            EXPECT_EQ(show_log.scenes[scene].start, show_log.scenes[scene - 1].end) << scene;
        }
    }
    EXPECT_FALSE(sound.speaker_on);
    EXPECT_FALSE(screen.graphics_mode);  // the display is back in the mode it started in
    EXPECT_EQ(text.rfind("{\"event\":\"end\""), text.rfind('{'));

    // The sound, in the order it was queued: S0's silence and the first transition's
    // thirty, then each tune, the later transitions' silences behind tunes 1 and 2.
    std::vector<QueuedEntry> entries = queued_entries(text);
    auto in_scene = [](const QueuedEntry& e, int scene) {
        return e.at >= show_log.scenes[scene].start && e.at <= show_log.scenes[scene].end;
    };
    ASSERT_GE(entries.size(), 31u + 3 * 76 + 30);
    EXPECT_EQ(entries[0].periods, 1650u);
    size_t next = 1;
    auto expect_silences = [&](const char* where) {
        for (int i = 0; i < 30; ++i, ++next) EXPECT_EQ(entries[next].periods, 66u) << where << " silence " << i;
    };
    auto expect_tune = [&](int scene) {
        for (int i = 0; i < 76; ++i, ++next) {
            EXPECT_EQ(entries[next].periods, i % 2 == 0 ? 123u : 16u) << "tune in S" << scene << " entry " << i;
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
        EXPECT_EQ(entries[next].periods, 33u);
        EXPECT_TRUE(in_scene(entries[next], 17));
    }
    EXPECT_EQ(finale, 204);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, WholeShow, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "vorlan_alt" : "vorlan"; });

TEST(WholeShowKeys, ThreeKeysDuringTheOpeningEndS3AndS4AndAreUsedUpByS7) {
    sinks_reset();
    RunOptions options;
    options.keys = {seconds(0.5), seconds(0.6), seconds(0.7)};
    RunResult result = run_show(vorlan_alt_constants, options);
    ASSERT_EQ(result.status, 0) << result.error;
    EXPECT_EQ(frames_of_timed_scenes(), (std::vector<int64_t>{1, 1, 1, 100, 100, 100, 100, 100}));
}

TEST(WholeShowKeys, SameOptionsGiveTheSameRunBitForBit) {
    auto one_run = [](std::string* trace_text, std::vector<uint64_t>* digests) {
        sinks_reset();
        FILE* trace = std::tmpfile();
        show_log.trace = trace;
        RunOptions options;
        options.keys = {seconds(1), seconds(40), seconds(41)};
        run_show(vorlan_alt_constants, options);
        show_log.trace = nullptr;
        *trace_text = read_all(trace);
        std::fclose(trace);
        for (const SceneRecord& r : show_log.scenes) digests->push_back(r.digest);
    };
    std::string first_trace, second_trace;
    std::vector<uint64_t> first_digests, second_digests;
    one_run(&first_trace, &first_digests);
    one_run(&second_trace, &second_digests);
    EXPECT_GT(first_trace.size(), 1000u);
    EXPECT_TRUE(first_trace == second_trace);
    EXPECT_EQ(first_digests, second_digests);
}

TEST(RunShow, ARunTimeErrorStopsTheShowWithTheServiceNamed) {
    // S4's swarm reaches row 40 when its points run to x = 30: move_cursor refuses it.
    Constants broken = vorlan_alt_constants;
    broken.s4.sweep.to = 30;
    sinks_reset();
    RunResult result = run_show(broken, RunOptions{});
    EXPECT_EQ(result.status, runtime_error_status);
    EXPECT_NE(result.error.find("move_cursor"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("row"), std::string::npos) << result.error;
    EXPECT_EQ(show_log.scene, 4);
    EXPECT_FALSE(sound.speaker_on);
    EXPECT_FALSE(sound.player_running);
    EXPECT_FALSE(screen.graphics_mode);
}

TEST(WholeShowKeys, AKeyWaitingWhenTheLimitIsPassedIsUsedUpThere) {
    sinks_reset();
    run_show(vorlan_alt_constants, RunOptions{});
    InputClocks s3_last_test = show_log.scenes[3].end;
    RunOptions options;
    options.keys = {s3_last_test - 50};  // during S3's last frame, just before its end test
    RunResult result = run_show(vorlan_alt_constants, options);
    ASSERT_EQ(result.status, 0) << result.error;
    EXPECT_EQ(show_log.scenes[3].frames, 100);
    EXPECT_EQ(show_log.scenes[4].frames, 1000);  // the key did not reach S4
}

TEST(WholeShowSpeed, SpeedScalesTheWorkButNotTheSound) {
    sinks_reset();
    run_show(vorlan_alt_constants, RunOptions{});
    SceneRecord wipe = show_log.scenes[5];
    SceneRecord finale = show_log.scenes[17];
    RunOptions twice;
    twice.speed = 2;
    run_show(vorlan_alt_constants, twice);
    // S5 is all drawing: half the time. S17 waits on the tones queued behind tune 1,
    // which sound as long at any speed: nearly the same time.
    double wipe_ratio = static_cast<double>(show_log.scenes[5].end - show_log.scenes[5].start) / (wipe.end - wipe.start);
    double finale_ratio =
        static_cast<double>(show_log.scenes[17].end - show_log.scenes[17].start) / (finale.end - finale.start);
    EXPECT_NEAR(wipe_ratio, 0.5, 0.001);
    EXPECT_NEAR(finale_ratio, 1.0, 0.05);
}
