#include <gtest/gtest.h>

#include <cstdlib>

#include "presenters/window/window_layout.h"

namespace {

struct RectCase {
    int window_w, window_h;
    PictureRect expected;
};

bool operator==(PictureRect a, PictureRect b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

}  // namespace

TEST(WindowLayout, PictureFitsAt4To3Centred) {
    const RectCase cases[] = {
        {960, 720, {0, 0, 960, 720}},        // exact multiple of 320 x 240
        {1920, 1080, {240, 0, 1440, 1080}},  // wide: bars left and right
        {1000, 1000, {0, 125, 1000, 750}},   // tall: bars above and below
        {640, 400, {53, 0, 533, 400}},       // 533.3 wide rounds down
        {1001, 2000, {0, 624, 1001, 751}},   // 750.75 tall rounds up
        {321, 240, {0, 0, 320, 240}},        // one spare column: no shift
        {1, 1, {0, 0, 1, 1}},
        {0, 480, {0, 0, 0, 0}},              // minimised
    };
    for (const RectCase& c : cases) {
        PictureRect r = picture_rect(c.window_w, c.window_h);
        EXPECT_TRUE(r == c.expected) << c.window_w << "x" << c.window_h << " gave " << r.x << "," << r.y << " "
                                     << r.w << "x" << r.h;
    }
}

TEST(WindowLayout, EverySizeFillsOneSideAndKeepsTheAspect) {
    for (int w = 1; w <= 700; w += 3) {
        for (int h = 1; h <= 700; h += 7) {
            PictureRect r = picture_rect(w, h);
            ASSERT_TRUE(r.w == w || r.h == h) << w << "x" << h;
            ASSERT_LE(r.x + r.w, w);
            ASSERT_LE(r.y + r.h, h);
            ASSERT_LE(std::abs((w - r.w) - 2 * r.x), 1) << w << "x" << h;
            ASSERT_LE(std::abs((h - r.h) - 2 * r.y), 1) << w << "x" << h;
            ASSERT_LE(std::abs(r.w * 3 - r.h * 4), 4) << w << "x" << h;  // within a pixel's rounding
        }
    }
}

TEST(WindowLayout, PrescaleReachesTheDestinationWithWholeFactors) {
    struct Case {
        PictureRect dest;
        int max_w, max_h;
        Prescale expected;
    };
    const Case cases[] = {
        {{0, 0, 960, 720}, 0, 0, {3, 4}},       // 960 = 3 x 320; 720 needs 4 x 200, shrunk to fit
        {{0, 0, 1600, 1200}, 0, 0, {5, 6}},     // both exact: nearest-neighbour only
        {{240, 0, 1440, 1080}, 0, 0, {5, 6}},
        {{0, 0, 320, 240}, 0, 0, {1, 2}},
        {{0, 0, 100, 75}, 0, 0, {1, 1}},        // smaller than the frame buffer
        {{0, 0, 7680, 5760}, 4096, 4096, {12, 20}},  // held within the largest texture
        {{0, 0, 960, 720}, 200, 100, {1, 1}},   // a limit below one frame buffer still gives 1
    };
    for (const Case& c : cases) {
        Prescale k = picture_prescale(c.dest, c.max_w, c.max_h);
        EXPECT_EQ(k.x, c.expected.x) << c.dest.w << "x" << c.dest.h;
        EXPECT_EQ(k.y, c.expected.y) << c.dest.w << "x" << c.dest.h;
    }
}

TEST(WindowLayout, DefaultScaleLeavesRoomOnTheDesktop) {
    struct Case {
        int desktop_w, desktop_h, expected;
    };
    const Case cases[] = {
        {1920, 1080, 3}, {1920, 1200, 4}, {2560, 1440, 5}, {3840, 2160, 7}, {1366, 768, 2},
        {1280, 720, 2},  {800, 600, 2},   {640, 480, 1},   {1024, 4000, 2},  // width decides
        {0, 0, 1},       {100000, 100000, max_window_scale},
    };
    for (const Case& c : cases)
        EXPECT_EQ(default_window_scale(c.desktop_w, c.desktop_h), c.expected) << c.desktop_w << "x" << c.desktop_h;
}
