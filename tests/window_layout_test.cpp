// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "presenters/window/window_damage.h"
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

TEST(WindowLayout, IntegerScalingGivesWholeLinesAt4To3) {
    // Each CGA line the most whole window rows that fit, the width 4/3 of the
    // height to the nearest pixel, centred.
    const RectCase cases[] = {
        {1280, 960, {106, 80, 1067, 800}},     // the default window: 4 rows a line, 1066.7 wide
        {1600, 1200, {0, 0, 1600, 1200}},      // 6 rows: fills the window
        {1920, 1080, {293, 40, 1333, 1000}},   // 1080p fullscreen: 5 rows
        {2560, 1440, {346, 20, 1867, 1400}},   // 7 rows, 1866.7 wide
        {3840, 2160, {586, 80, 2667, 2000}},   // 10 rows
        {1366, 768, {283, 84, 800, 600}},      // a laptop's screen: 3 rows
        {960, 720, {80, 60, 800, 600}},
        {640, 480, {53, 40, 533, 400}},
        {700, 1300, {83, 450, 533, 400}},      // narrow: the width decides, 2 rows
        {320, 200, {26, 0, 267, 200}},         // one row a line
        {250, 199, {0, 5, 250, 188}},          // too small for one row a line: the 4:3 rectangle
    };
    for (const RectCase& c : cases) {
        PictureRect r = integer_picture_rect(c.window_w, c.window_h);
        EXPECT_TRUE(r == c.expected) << c.window_w << "x" << c.window_h << " gave " << r.x << "," << r.y << " "
                                     << r.w << "x" << r.h;
    }
    // At every size from a small window's up: whole rows per line, 4:3 within
    // 1 %, inside the window, centred.
    for (int w = 100; w <= 4000; w += 13)
        for (int h = 100; h <= 2400; h += 11) {
            PictureRect r = integer_picture_rect(w, h);
            if (h >= 200 && w >= 267) ASSERT_EQ(r.h % 200, 0) << w << "x" << h;
            ASSERT_LE(std::abs(3.0 * r.w / (4.0 * r.h) - 1), 0.01) << w << "x" << h;
            ASSERT_LE(r.x + r.w, w);
            ASSERT_LE(r.y + r.h, h);
            ASSERT_LE(std::abs((w - r.w) - 2 * r.x), 1) << w << "x" << h;
            ASSERT_LE(std::abs((h - r.h) - 2 * r.y), 1) << w << "x" << h;
        }
}

TEST(WindowLayout, WindowScaleFitsTheUsableAreaWithItsFrame) {
    struct Case {
        int usable_w, usable_h, expected;
    };
    const Case cases[] = {
        {1920, 1080, 4},  // 1280 x 960 and a title bar
        {1920, 1040, 4},  // a panel taken off: still room
        {1920, 1000, 4},  // 960 + 40: just
        {1920, 999, 3},
        {1920, 1200, 4}, {2560, 1440, 5}, {3840, 2160, 8}, {1366, 738, 2},
        {1280, 800, 3},   // 3 x 320 + 8 = 968 wide, 720 + 40 high
        {1024, 4000, 3},  // width decides
        {640, 480, 1},    {0, 0, 1},      {100000, 100000, max_window_scale},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitting_window_scale(c.usable_w, c.usable_h, decoration_allowance_w, decoration_allowance_h),
                  c.expected)
            << c.usable_w << "x" << c.usable_h;
}

namespace {

struct DamageCase {
    const char* what;
    int marks[4][2];  // x, y; {-1, -1} ends the list
    int radius;
    bool blocks;  // spread to the glow's blocks first
    int expected_count;
    DamageRect expected[3];
};

}  // namespace

TEST(WindowDamage, ChangedPixelsWidenIntoRectangles) {
    const DamageCase cases[] = {
        {"nothing changed", {{-1, -1}}, 1, false, 0, {}},
        {"one pixel and its neighbours", {{10, 10}, {-1, -1}}, 1, false, 1, {{9, 9, 12, 12}}},
        {"clipped at the top left", {{0, 0}, {-1, -1}}, 2, false, 1, {{0, 0, 3, 3}}},
        {"clipped at the bottom right", {{319, 199}, {-1, -1}}, 1, false, 1, {{318, 198, 320, 200}}},
        {"across a word of the row", {{63, 5}, {64, 5}, {-1, -1}}, 1, false, 1, {{62, 4, 66, 7}}},
        {"the tube's glow: the pixel's block and around it", {{101, 51}, {-1, -1}}, glow_reach, true, 1,
         {{99, 49, 103, 53}}},
        {"the glow's blocks at the edges", {{0, 0}, {319, 199}, {-1, -1}}, glow_reach, true, 2,
         {{0, 0, 3, 3}, {317, 197, 320, 200}}},
        {"two apart in one row", {{10, 5}, {100, 5}, {-1, -1}}, 0, false, 2, {{10, 5, 11, 6}, {100, 5, 101, 6}}},
        {"rows with other runs stay apart", {{10, 5}, {12, 7}, {-1, -1}}, 1, false, 3,
         {{9, 4, 12, 6}, {9, 6, 14, 7}, {11, 7, 14, 9}}},
    };
    for (const DamageCase& c : cases) {
        Damage changed, widened;
        damage_clear(changed);
        for (const auto& m : c.marks) {
            if (m[0] < 0) break;
            damage_mark(changed, m[0], m[1]);
        }
        if (c.blocks) damage_widen_blocks(changed, c.radius, widened);
        else damage_widen(changed, c.radius, widened);
        DamageRect rects[8];
        const int count = damage_rects(widened, rects, 8);
        ASSERT_EQ(count, c.expected_count) << c.what;
        for (int i = 0; i < count; ++i) {
            const DamageRect& a = rects[i];
            const DamageRect& e = c.expected[i];
            EXPECT_TRUE(a.x0 == e.x0 && a.y0 == e.y0 && a.x1 == e.x1 && a.y1 == e.y1)
                << c.what << ": rectangle " << i << " is " << a.x0 << "," << a.y0 << " to " << a.x1 << "," << a.y1;
        }
    }
}

TEST(WindowDamage, RectanglesCoverTheWidenedMarksExactlyOnce) {
    Damage changed, widened;
    damage_clear(changed);
    uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {  // a sweep's scattered dots
        seed = seed * 1664525u + 1013904223u;
        damage_mark(changed, static_cast<int>(seed >> 8) % picture_width, static_cast<int>(seed >> 20) % picture_height);
    }
    damage_widen(changed, 3, widened);
    static DamageRect rects[20000];
    const int count = damage_rects(widened, rects, 20000);
    ASSERT_GT(count, 0);
    static uint8_t covered[picture_height][picture_width];
    std::memset(covered, 0, sizeof covered);
    for (int i = 0; i < count; ++i)
        for (int y = rects[i].y0; y < rects[i].y1; ++y)
            for (int x = rects[i].x0; x < rects[i].x1; ++x) ++covered[y][x];
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x) {
            bool near = false;  // a mark within 3 pixels each way
            for (int dy = -3; dy <= 3 && !near; ++dy)
                for (int dx = -3; dx <= 3 && !near; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    near = sx >= 0 && sx < picture_width && sy >= 0 && sy < picture_height &&
                           ((changed.rows[sy][sx / 64] >> (sx % 64)) & 1);
                }
            ASSERT_EQ(covered[y][x], near ? 1 : 0) << x << "," << y;
        }
    EXPECT_EQ(damage_rects(widened, rects, 3), -1);  // too many for the room given
}
