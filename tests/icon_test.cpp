// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "devices/font.h"
#include "presenters/icon.h"

namespace {

constexpr uint32_t clear = 0x00000000;
constexpr uint32_t black = 0x000000FF;       // the tile, R G B A
constexpr uint32_t light_cyan = 0x55FFFFFF;  // the letter

struct Picture {
    int size;
    std::vector<uint8_t> rgba;
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgba[(size_t(y) * size + x) * 4];
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
};

Picture drawn(int size, const uint8_t* (*source)(uint8_t)) {
    Picture picture{size, std::vector<uint8_t>(size_t(size) * size * 4, 0xAB)};
    EXPECT_TRUE(icon_draw(size, source, picture.rgba.data())) << size << " px";
    return picture;
}

bool lit(const uint8_t* rows, int column, int row) { return rows[row] >> (7 - column) & 1; }

}  // namespace

// Every installed size shows the show's "v" (its ink: columns 0-5, rows 2-6 of the
// glyph) in whole blocks of an eighth of the icon, centred on the black tile, the
// tile's four corner cells (a sixteenth of the icon) cut clear.
TEST(Icon, EverySizeIsTheShowsVInWholeBlocksOnTheTile) {
    struct Case {
        int size, glyph_pixel, left, top, corner;  // px
    };
    const Case cases[] = {
        {16, 2, 2, 3, 1},      {32, 4, 4, 6, 2},      {48, 6, 6, 9, 3},
        {64, 8, 8, 12, 4},     {128, 16, 16, 24, 8},  {256, 32, 32, 48, 16},
    };
    const uint8_t* v = glyph('v');
    for (const Case& c : cases) {
        const Picture picture = drawn(c.size, glyph);
        int wrong = 0, first_x = -1, first_y = -1;
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) {
                const bool corner_x = x < c.corner || x >= c.size - c.corner;
                const bool corner_y = y < c.corner || y >= c.size - c.corner;
                uint32_t expected = corner_x && corner_y ? clear : black;
                const int column = (x - c.left) / c.glyph_pixel, row = 2 + (y - c.top) / c.glyph_pixel;
                if (x >= c.left && y >= c.top && column < 6 && row <= 6 && lit(v, column, row)) expected = light_cyan;
                if (picture.at(x, y) != expected && wrong++ == 0) first_x = x, first_y = y;
            }
        EXPECT_EQ(wrong, 0) << c.size << " px: first wrong pixel at " << first_x << "," << first_y;
    }
}

// The glyph's bit 7 is its leftmost pixel and row 0 its top: a letter that is
// not symmetric comes out the right way round, and its ink, whatever its box,
// is centred.
TEST(Icon, ReadsTheGlyphTheFontsWayRound) {
    static int asked = -1;
    auto gamma = [](uint8_t code) -> const uint8_t* {
        static const uint8_t rows[8] = {0b00111110, 0b00110000, 0b00110000, 0b00110000, 0, 0, 0, 0};
        asked = code;
        return rows;
    };
    // Ink: columns 2-6, rows 0-3, so 10 x 8 cells of 16, at column 3 and row 4 of the grid.
    const Picture picture = drawn(16, gamma);
    EXPECT_EQ(asked, 'v');  // the program's name's first letter
    EXPECT_EQ(picture.at(3, 4), light_cyan);    // the bar's left end over the stem
    EXPECT_EQ(picture.at(12, 5), light_cyan);   // the bar's right end
    EXPECT_EQ(picture.at(12, 6), black);        // no stem on the right
    EXPECT_EQ(picture.at(4, 11), light_cyan);   // the stem's foot
    EXPECT_EQ(picture.at(2, 4), black);         // left of the ink
    EXPECT_EQ(picture.at(3, 12), black);        // below the ink
}

// A size the grid does not divide would need glyph pixels of a fraction of a
// screen pixel: refused, and nothing is drawn.
TEST(Icon, RefusesSizesThatAreNotWholeCells) {
    for (int size : {0, -16, 8, 24, 50, 100}) {
        std::vector<uint8_t> rgba(64 * 64 * 4, 0xAB);
        EXPECT_FALSE(icon_draw(size, glyph, rgba.data())) << size;
        EXPECT_EQ(std::count(rgba.begin(), rgba.end(), 0xAB), long(rgba.size())) << size;
    }
}
