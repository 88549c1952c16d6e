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

struct Picture {
    std::vector<uint32_t> rgb = std::vector<uint32_t>(crt_out_width * crt_out_height);
    uint32_t at(int x, int y) const { return rgb[y * crt_out_width + x]; }
};

Picture through_tube(const uint8_t* pixels, Rgb colour, bool curved = false) {
    const Rgb colours[4] = {{0, 0, 0}, colour, colour, colour};
    Picture picture;
    crt_look_draw(pixels, colours, curved, picture.rgb.data(), crt_out_width);
    return picture;
}

int channel(uint32_t rgb, int c) { return (rgb >> (16 - 8 * c)) & 255; }
int brightness(uint32_t rgb) { return channel(rgb, 0) + channel(rgb, 1) + channel(rgb, 2); }

}  // namespace

TEST(CrtLook, BlackStaysBlack) {
    static uint8_t pixels[screen_width * screen_height] = {};
    const Picture picture = through_tube(pixels, {255, 255, 255});
    for (uint32_t rgb : picture.rgb) ASSERT_EQ(rgb, 0u);
}

TEST(CrtLook, ScanlinesGrilleAndTubeShape) {
    static uint8_t white[screen_width * screen_height];
    std::fill(std::begin(white), std::end(white), uint8_t{1});
    const Picture picture = through_tube(white, {255, 255, 255});
    // A line's centre is bright, the gap between two lines darker (rows 6 apart per line).
    const int x = 800, centre = 100 * 6 + 3, gap = 100 * 6;
    EXPECT_GT(brightness(picture.at(x, centre)), 600);
    EXPECT_LT(brightness(picture.at(x, gap)), brightness(picture.at(x, centre)) * 3 / 4);
    // The grille: each column lets its own primary through most.
    for (int c = 0; c < 3; ++c) {
        const uint32_t rgb = picture.at(3 * 200 + c, centre);
        for (int other = 0; other < 3; ++other)
            if (other != c) EXPECT_GT(channel(rgb, c), channel(rgb, other)) << "column " << c;
    }
    // The rounded corners are dark, the middle of the edges is not.
    for (auto [cx, cy] : {std::pair{0, 0}, {crt_out_width - 1, 0}, {0, crt_out_height - 1}, {crt_out_width - 1, crt_out_height - 1}})
        EXPECT_EQ(picture.at(cx, cy), 0u) << cx << "," << cy;
    EXPECT_GT(brightness(picture.at(3, centre)), 100);
}

TEST(CrtLook, BrightPixelGlowsIntoItsSurroundings) {
    static uint8_t pixels[screen_width * screen_height] = {};
    for (int y = 98; y < 102; ++y)
        for (int x = 158; x < 162; ++x) pixels[y * screen_width + x] = 1;
    const Picture picture = through_tube(pixels, {255, 255, 255});
    EXPECT_GT(brightness(picture.at(800, 603)), 500);
    EXPECT_GT(brightness(picture.at(800 + 3 * 5, 603)), 0);  // three pixels beside the block: the glow
    EXPECT_EQ(picture.at(800 + 40 * 5, 603), 0u);            // far away: nothing
}

TEST(CrtLook, CurvedFaceBendsTheEdges) {
    static uint8_t white[screen_width * screen_height];
    std::fill(std::begin(white), std::end(white), uint8_t{1});
    const Picture flat = through_tube(white, {255, 255, 255}, false);
    const Picture curved = through_tube(white, {255, 255, 255}, true);
    EXPECT_GT(brightness(flat.at(8, 40 * 6 + 3)), 0);
    EXPECT_EQ(curved.at(8, 40 * 6 + 3), 0u);  // the bent edge lies further in near the corners
    EXPECT_EQ(flat.at(800, 603), curved.at(800, 603));  // the middle stays in place
}

TEST(CrtLook, WorkersOnThreadsDrawTheSamePicture) {
    static uint8_t pixels[screen_width * screen_height];
    for (int i = 0; i < screen_width * screen_height; ++i) pixels[i] = static_cast<uint8_t>((i * 7 + i / 320) % 4);
    const Rgb colours[4] = {{0, 0, 170}, {85, 255, 255}, {255, 85, 255}, {255, 255, 255}};
    std::vector<Picture> pictures(3);
    std::vector<std::thread> threads;
    for (Picture& p : pictures)
        threads.emplace_back([&p, &colours] { crt_look_draw(pixels, colours, false, p.rgb.data(), crt_out_width); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(pictures[0].rgb, pictures[1].rgb);
    EXPECT_EQ(pictures[0].rgb, pictures[2].rgb);
}

TEST(CrtLook, WindowMaskDarkensGapsAndCorners) {
    const int w = 960, h = 720;  // 3.6 window rows per line
    EXPECT_EQ(crt_mask_texel(0, 0, w, h) & 0xFFFFFF, 0u);
    const uint32_t line = crt_mask_texel(481, 1, w, h), gap = crt_mask_texel(481, 0, w, h);
    EXPECT_EQ(line >> 24, 0xFFu);
    EXPECT_GT(brightness(crt_mask_texel(481, 361 - 360 % 4 + 1, w, h)), 0);
    EXPECT_GT(brightness(line), brightness(gap));
    EXPECT_EQ(look_named("crt"), Look::crt);
    EXPECT_EQ(look_named("crt-curved"), Look::crt_curved);
    EXPECT_EQ(look_named("sharp"), Look::sharp);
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
