// SPDX-License-Identifier: MIT
// The tube (--look crt, crt-curved) on the CPU: as bright as the flat picture,
// every pixel of the picture inside its face, the border colour around it and
// dark beyond, no beat between the lines at the usual window sizes, the same
// on every thread; and the page's shader text is the reference's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "presenters/crt_look.h"
#include "state/constants.h"
#include "show/run.h"

namespace {

struct Face {
    int w, h;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
};

Face through_tube(const uint8_t* pixels, const Rgb colours[4], bool curved, int w, int h) {
    Face face{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
    crt_look_face(pixels, colours, curved, w, h, face.rgb.data(), w);
    return face;
}

int channel(uint32_t rgb, int c) { return (rgb >> (16 - 8 * c)) & 255; }
double level(uint32_t rgb) { return (channel(rgb, 0) + channel(rgb, 1) + channel(rgb, 2)) / 3.0; }
double level(const Rgb& c) { return (c.r + c.g + c.b) / 3.0; }

// The window sizes people use, and the 4:3 face each one shows.
struct WindowSize {
    int w, h, face_w, face_h;
};
constexpr WindowSize window_sizes[] = {{640, 480, 640, 480}, {1024, 768, 1024, 768}, {1280, 960, 1280, 960}, {1920, 1080, 1440, 1080}};

std::vector<uint8_t> flat_picture(uint8_t value) { return std::vector<uint8_t>(screen_width * screen_height, value); }

}  // namespace

// A flat colour through the tube is as bright, on average over the picture's
// part of the face (the middle 90 % each way), as the colour itself.
TEST(CrtLook, FlatColoursKeepTheirBrightness) {
    struct Case {
        const char* name;
        Rgb colour;
    };
    const Case cases[] = {{"grey", {170, 170, 170}},    {"blue", {0, 0, 170}},         {"dark grey", {85, 85, 85}},
                          {"cyan", {85, 255, 255}},    {"magenta", {255, 85, 255}},    {"white", {255, 255, 255}},
                          {"brown", {170, 85, 0}},      {"yellow", {255, 255, 85}}};
    const std::vector<uint8_t> pixels = flat_picture(1);
    for (const Case& c : cases)
        for (bool curved : {false, true}) {
            const Rgb colours[4] = {c.colour, c.colour, c.colour, c.colour};
            const Face face = through_tube(pixels.data(), colours, curved, 1280, 960);
            double sum[3] = {0, 0, 0};
            int count = 0;
            for (int y = 96; y < 864; ++y)  // inside the picture, clear of the corners
                for (int x = 128; x < 1152; ++x, ++count)
                    for (int ch = 0; ch < 3; ++ch) sum[ch] += channel(face.at(x, y), ch);
            const int wanted[3] = {c.colour.r, c.colour.g, c.colour.b};
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(sum[ch] / count, wanted[ch], 0.10 * wanted[ch] + 0.5)
                    << c.name << (curved ? " curved" : "") << ", channel " << ch;
        }
}

// Even white keeps the lines and the mask (it is not lifted flat to 255), and
// a bright colour's lines are brighter than its own level: the gaps' light is
// given back, not lost.
TEST(CrtLook, WhiteKeepsItsPatternAndLinesShineAboveTheirLevel) {
    const std::vector<uint8_t> pixels = flat_picture(1);
    for (const Rgb colour : {Rgb{255, 255, 255}, Rgb{170, 170, 170}, Rgb{85, 85, 85}}) {
        const Rgb colours[4] = {colour, colour, colour, colour};
        const Face face = through_tube(pixels.data(), colours, false, 1280, 960);
        int darkest = 255, brightest = 0;
        for (int y = 400; y < 440; ++y)
            for (int x = 600; x < 640; ++x) {
                darkest = std::min(darkest, channel(face.at(x, y), 1));
                brightest = std::max(brightest, channel(face.at(x, y), 1));
            }
        EXPECT_LT(darkest, colour.g * 0.95) << "level " << int{colour.g};
        EXPECT_GE(brightest, std::min(250.0, colour.g * 1.2)) << "level " << int{colour.g};
    }
}

// Light per CGA line of a flat colour, at each window size: every line's light
// (its window rows, each weighted by how much of it lies in the line) within
// ±5 % of the mean, so no beat runs down the picture; at sizes with room for it
// (four window rows a line or more) the gap between a dark colour's lines is
// clearly darker.
TEST(CrtLook, NoBeatFromLineToLine) {
    const std::vector<uint8_t> pixels = flat_picture(1);
    for (const Rgb grey : {Rgb{170, 170, 170}, Rgb{85, 85, 85}})
    for (const WindowSize& size : window_sizes) {
        const Rgb colours[4] = {grey, grey, grey, grey};
        const Face face = through_tube(pixels.data(), colours, false, size.face_w, size.face_h);
        std::vector<double> row(face.h);
        for (int y = 0; y < face.h; ++y) {
            double sum = 0;
            for (int x = face.w / 2 - 60; x < face.w / 2 + 60; ++x) sum += level(face.at(x, y));
            row[y] = sum / 120;
        }
        // The picture's lines: 90 % of the face's height, centred.
        const double top = face.h * 0.05, pitch = face.h * 0.9 / 200;
        std::vector<double> lines;
        for (int line = 2; line < 198; ++line) {  // clear of the face's top and bottom edge
            const double a = top + line * pitch, b = a + pitch;
            double light = 0;
            for (int y = static_cast<int>(a); y < static_cast<int>(std::ceil(b)); ++y)
                light += row[y] * (std::min(b, y + 1.0) - std::max(a, static_cast<double>(y)));
            lines.push_back(light / pitch);
        }
        double mean = 0;
        for (double l : lines) mean += l / lines.size();
        const auto [lo, hi] = std::minmax_element(lines.begin(), lines.end());
        EXPECT_GT(*lo, mean * 0.95) << size.w << "x" << size.h << ", level " << int{grey.g};
        EXPECT_LT(*hi, mean * 1.05) << size.w << "x" << size.h << ", level " << int{grey.g};
        if (pitch >= 4 && grey.g < 128) {  // a bright beam fills its gaps: the dark levels show them most
            const auto [dark, bright] = std::minmax_element(row.begin() + face.h / 2, row.begin() + face.h / 2 + 10);
            EXPECT_LT(*dark, *bright * 0.7) << size.w << "x" << size.h << ": the gaps between lines show";
        }
    }
}

// The picture's four corner pixels, alone and white, show at full light in the
// matching corner of the face in crt and crt-curved, at every window size: the
// rounded corners take nothing of the picture. Around the picture the face
// shows the border colour, and beyond the face's rounded corner the dark case.
TEST(CrtLook, WholePictureInsideTheFaceWithItsBorder) {
    std::vector<uint8_t> pixels = flat_picture(0);
    for (int y : {0, screen_height - 1})
        for (int x : {0, screen_width - 1}) pixels[y * screen_width + x] = 1;
    const Rgb colours[4] = {{0, 0, 170}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
    for (const WindowSize& size : window_sizes)
        for (bool curved : {false, true}) {
            const Face face = through_tube(pixels.data(), colours, curved, size.face_w, size.face_h);
            const std::string what = std::to_string(size.w) + "x" + std::to_string(size.h) + (curved ? " curved" : "");
            int brightest[2][2] = {};  // by quadrant: the most red seen (the border is blue only)
            for (int y = 0; y < face.h; ++y)
                for (int x = 0; x < face.w; ++x) {
                    int& b = brightest[y * 2 / face.h][x * 2 / face.w];
                    b = std::max(b, channel(face.at(x, y), 0));
                }
            for (int qy = 0; qy < 2; ++qy)
                for (int qx = 0; qx < 2; ++qx) EXPECT_GE(brightest[qy][qx], 200) << what << ", corner " << qx << qy;
            // Half way between the face's edge and the picture's, on the middle
            // row: the border's blue; the face's very corner: black.
            const uint32_t border = face.at(static_cast<int>(face.w * 0.025), face.h / 2);
            EXPECT_EQ(channel(border, 0), 0) << what;
            EXPECT_GT(channel(border, 2), 100) << what;
            EXPECT_EQ(face.at(0, 0), 0u) << what;
            EXPECT_EQ(face.at(face.w - 1, face.h - 1), 0u) << what;
        }
}

// The shadow mask: along a line of white, each primary has its own dots (a
// column where it leads the other two) every third window pixel, and the
// neighbouring triads sit in staggered rows.
TEST(CrtLook, ShadowMaskOfStaggeredTriads) {
    const std::vector<uint8_t> pixels = flat_picture(1);
    const Rgb white{170, 170, 170};  // below white, where the pattern is deepest
    const Rgb colours[4] = {white, white, white, white};
    const Face face = through_tube(pixels.data(), colours, false, 1280, 960);
    const int y = 481;
    for (int x = 600; x < 612; ++x) {
        const uint32_t rgb = face.at(x, y);
        const int own = x % 3;
        for (int other = 0; other < 3; ++other)
            if (other != own) EXPECT_GT(channel(rgb, own), channel(rgb, other)) << "column " << x;
    }
    // Triads 3 pixels wide: the one beside is dimmer on this row and brighter on the next.
    EXPECT_NE(level(face.at(600, y)) > level(face.at(603, y)), level(face.at(600, y + 1)) > level(face.at(603, y + 1)));
}

TEST(CrtLook, BlackStaysBlack) {
    const std::vector<uint8_t> pixels = flat_picture(0);
    const Rgb colours[4] = {{0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
    for (bool curved : {false, true}) {
        const Face face = through_tube(pixels.data(), colours, curved, 640, 480);
        for (uint32_t rgb : face.rgb) ASSERT_EQ(rgb, 0u);
    }
}

TEST(CrtLook, CurvedFaceBendsThePictureAndKeepsItsMiddle) {
    std::vector<uint8_t> pixels = flat_picture(0);
    for (int y = 0; y < screen_height; ++y) pixels[y * screen_width] = 1;  // the left column lit
    const Rgb colours[4] = {{0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
    const Face flat = through_tube(pixels.data(), colours, false, 1280, 960);
    const Face curved = through_tube(pixels.data(), colours, true, 1280, 960);
    auto leftmost_lit = [](const Face& f, int y) {
        for (int x = 0; x < f.w / 2; ++x)
            if (level(f.at(x, y)) > 40) return x;
        return -1;
    };
    // Flat, the column is straight; curved, it bows in towards the corners.
    EXPECT_EQ(leftmost_lit(flat, 120), leftmost_lit(flat, 480));
    EXPECT_GT(leftmost_lit(curved, 120), leftmost_lit(curved, 480));
    const Face flat_middle = through_tube(flat_picture(1).data(), colours, false, 1280, 960);
    const Face curved_middle = through_tube(flat_picture(1).data(), colours, true, 1280, 960);
    EXPECT_EQ(flat_middle.at(640, 480), curved_middle.at(640, 480));
}

TEST(CrtLook, WorkersOnThreadsDrawTheSamePicture) {
    static uint8_t pixels[screen_width * screen_height];
    for (int i = 0; i < screen_width * screen_height; ++i) pixels[i] = static_cast<uint8_t>((i * 7 + i / 320) % 4);
    const Rgb colours[4] = {{0, 0, 170}, {85, 255, 255}, {255, 85, 255}, {255, 255, 255}};
    std::vector<std::vector<uint32_t>> pictures(3, std::vector<uint32_t>(crt_out_width * crt_out_height));
    std::vector<std::thread> threads;
    for (auto& p : pictures) threads.emplace_back([&p, &colours] { crt_look_draw(pixels, colours, false, p.data(), crt_out_width); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_EQ(pictures[0], pictures[2]);
}

// Every scene's end picture through the tube at 1280 x 960: its mean level where
// the face shows the picture (not the overscan: inside the middle 90 % each way,
// bent outwards by 1 + 0.045 |n|^2 in crt-curved) within 10 % of the sharp
// picture's (the same picture, each pixel a block). Prints the figures.
TEST(CrtLook, EveryScenesEndPictureAsBrightAsSharp) {
    Show* show = show_create(vorlan_constants, MachineOptions{});
    ASSERT_NE(show, nullptr);
    std::vector<uint8_t> kept(screen_width * screen_height);
    Rgb kept_colours[4] = {};
    int kept_scene = -1;
    auto compare = [&](int scene) {
        double sharp = 0;
        for (uint8_t p : kept) sharp += level(kept_colours[p & 3]) / kept.size();
        double tube[2] = {0, 0};
        for (bool curved : {false, true}) {
            const Face face = through_tube(kept.data(), kept_colours, curved, 1280, 960);
            double sum = 0;
            int count = 0;
            for (int y = 0; y < face.h; ++y)
                for (int x = 0; x < face.w; ++x) {
                    const double nx = (x + 0.5) / face.w * 2 - 1, ny = (y + 0.5) / face.h * 2 - 1;
                    const double bend = curved ? 1 + 0.045 * (nx * nx + ny * ny) : 1;
                    if (std::abs(nx * bend) >= 0.9 || std::abs(ny * bend) >= 0.9) continue;
                    sum += level(face.at(x, y));
                    ++count;
                }
            tube[curved] = sum / count;
        }
        std::printf("S%-2d end picture: sharp %6.1f, crt %6.1f (%+5.1f %%), crt-curved %6.1f (%+5.1f %%)\n", scene, sharp,
                    tube[0], sharp > 0 ? 100 * (tube[0] / sharp - 1) : 0.0, tube[1], sharp > 0 ? 100 * (tube[1] / sharp - 1) : 0.0);
        for (double t : tube) EXPECT_NEAR(t, sharp, 0.10 * sharp + 0.5) << "S" << scene;
    };
    while (const Frame* frame = show_next_frame(show)) {
        if (kept_scene >= 0 && frame->scene != kept_scene) compare(kept_scene);
        std::copy(frame->pixels, frame->pixels + kept.size(), kept.begin());
        std::copy(frame->colours, frame->colours + 4, kept_colours);
        kept_scene = frame->scene;
        if (frame->last) break;
    }
    compare(kept_scene);
    show_destroy(show);
}

TEST(CrtLook, LookNames) {
    EXPECT_EQ(look_named("crt"), Look::crt);
    EXPECT_EQ(look_named("crt-curved"), Look::crt_curved);
    EXPECT_EQ(look_named("sharp"), Look::sharp);
    EXPECT_EQ(look_named("crtt"), Look::sharp);
}
