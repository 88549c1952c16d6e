// SPDX-License-Identifier: MIT
// The looks and sounds a user may choose: the cone speaker's filter and the
// tube's picture, and that the defaults leave every output as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "presenters/crt_look.h"
#include "presenters/speaker_cone.h"

namespace {

double gain_db(double hz) {
    SpeakerCone cone{};
    speaker_cone_init(cone);
    return speaker_cone_gain_db(cone, hz);
}

// A sine through speaker_cone_run, frame by frame; its level after the filters settle, in dB.
double measured_db(double hz) {
    SpeakerCone cone{};
    speaker_cone_init(cone);
    const double amplitude = 8000;
    double peak = 0;
    int n = 0;
    for (int frame = 0; frame < 120; ++frame) {
        int16_t in[801];
        for (int16_t& s : in) s = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * n++ / audio_rate)));
        speaker_cone_run(cone, in, 801);
        if (frame >= 60)
            for (int i = 0; i < 801; ++i) peak = std::max(peak, std::abs(static_cast<double>(cone.out[i])));
    }
    return 20 * std::log10(peak / amplitude);
}

}  // namespace

TEST(SpeakerCone, ResponseHasTheSmallSpeakersShape) {
    // The cone's resonance stands above the bass that falls away under it; the
    // case's resonance stands above the mid band; the top rolls off.
    EXPECT_GT(gain_db(400) - gain_db(200), 6);
    EXPECT_GT(gain_db(200) - gain_db(100), 8);
    EXPECT_LT(gain_db(50), -30);
    EXPECT_GT(gain_db(3200) - gain_db(1500), 2);
    EXPECT_LT(gain_db(15000) - gain_db(1000), -10);
    // At the default level the exact signal peaks at 44 % of full scale, 7.1 dB
    // below it: the resonances lift a sine at any pitch by less than that.
    for (double hz = 20; hz < 20000; hz *= 1.01) ASSERT_LT(gain_db(hz), 20 * std::log10(100.0 / 44)) << hz;
}

TEST(SpeakerCone, FilteringFollowsItsCoefficients) {
    for (double hz : {150.0, 400.0, 1000.0, 3200.0, 9000.0})
        EXPECT_NEAR(measured_db(hz), gain_db(hz), 0.3) << hz << " Hz";
}

TEST(SpeakerCone, FramesJoinWithoutASeam) {
    std::vector<int16_t> signal(801 + 802 + 801);
    for (size_t i = 0; i < signal.size(); ++i) signal[i] = static_cast<int16_t>((i / 41) % 2 ? 13000 : -13000);
    SpeakerCone whole{}, split{};
    speaker_cone_init(whole);
    speaker_cone_init(split);
    std::vector<int16_t> joined;
    for (int start : {0, 801, 1603}) {
        const int count = start == 801 ? 802 : 801;
        speaker_cone_run(split, signal.data() + start, count);
        joined.insert(joined.end(), split.out, split.out + count);
    }
    std::vector<int16_t> reference;
    for (int start = 0; start < 2404; start += 601) {  // other block sizes, same state carried
        speaker_cone_run(whole, signal.data() + start, 601);
        reference.insert(reference.end(), whole.out, whole.out + 601);
    }
    reference.resize(joined.size());
    EXPECT_EQ(joined, reference);
}

TEST(SpeakerCone, LoudInputSaturatesInsteadOfWrapping) {
    SpeakerCone cone{};
    speaker_cone_init(cone);
    int16_t in[max_audio_per_frame];
    for (int i = 0; i < max_audio_per_frame; ++i) in[i] = (i / 60) % 2 ? 32767 : -32768;
    speaker_cone_run(cone, in, max_audio_per_frame);
    for (int i = 1; i < max_audio_per_frame; ++i)  // a wrapped sample jumps by more than the signal can
        ASSERT_LT(std::abs(cone.out[i] - cone.out[i - 1]), 40000) << i;
}

TEST(SpeakerCone, FrameKeepsEverythingButItsSamples) {
    SpeakerCone cone{};
    speaker_cone_init(cone);
    uint8_t pixels[screen_width * screen_height] = {};
    int16_t audio[801] = {};
    audio[0] = 1000;
    Frame frame{};
    frame.number = 7;
    frame.pixels = pixels;
    frame.audio = audio;
    frame.audio_samples = 801;
    frame.scene = 12;
    frame.last = true;
    Frame shaped{};
    const Frame* out = speaker_cone_frame(cone, frame, &shaped);
    EXPECT_EQ(out, &shaped);
    EXPECT_EQ(shaped.number, 7);
    EXPECT_EQ(shaped.pixels, pixels);
    EXPECT_EQ(shaped.audio, cone.out);
    EXPECT_EQ(shaped.audio_samples, 801);
    EXPECT_EQ(shaped.scene, 12);
    EXPECT_TRUE(shaped.last);
    Frame silent = frame;
    silent.audio = nullptr;
    silent.audio_samples = 0;
    EXPECT_EQ(speaker_cone_frame(cone, silent, &shaped)->audio, nullptr);  // headless runs render no sound
}

namespace {

int run_quietly(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

TEST(LookAndSpeakerOptions, DefaultsAreExactAndConeChangesOnlyTheSound) {
    char folder[] = "/tmp/vorlan-ship-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder, program = VORLAN_ALT_PROGRAM;
    EXPECT_EQ(run_quietly(program + " --headless --look pink"), 2);
    EXPECT_EQ(run_quietly(program + " --headless --speaker tin"), 2);
    ASSERT_EQ(run_quietly(program + " --headless --wav " + dir + "/default.wav --trace " + dir + "/default.jsonl"), 0);
    ASSERT_EQ(run_quietly(program + " --headless --speaker exact --wav " + dir + "/exact.wav --trace " + dir +
                          "/exact.jsonl"), 0);
    ASSERT_EQ(run_quietly(program + " --headless --speaker cone --wav " + dir + "/cone.wav --trace " + dir +
                          "/cone.jsonl"), 0);
    const std::string plain = contents(dir + "/default.wav"), exact = contents(dir + "/exact.wav"), cone = contents(dir + "/cone.wav");
    EXPECT_GT(plain.size(), 1000000u);
    EXPECT_TRUE(plain == exact);
    EXPECT_EQ(cone.size(), plain.size());
    EXPECT_FALSE(cone == plain);
    EXPECT_TRUE(contents(dir + "/default.jsonl") == contents(dir + "/cone.jsonl"));  // the show itself is the same
    for (const char* name : {"default.wav", "exact.wav", "cone.wav", "default.jsonl", "exact.jsonl", "cone.jsonl"})
        std::remove((dir + "/" + name).c_str());
    rmdir(folder);
}
