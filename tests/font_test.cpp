// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

#include "devices/font.h"

namespace {

using Rows = std::array<uint8_t, 8>;  // top row first, bit 7 = leftmost pixel

// Holds the glyphs that glyph() hands out to pixel rules. The tests first copy a glyph's eight row
// bytes into an array, so that glyphs compare by value, then look at whole rows for the top and
// bottom edges and at bit columns, gathered by left_edge and right_edge, for the sides. Blank and
// block glyphs must match exactly, while shades, letters, box lines and the small square may be
// redrawn within their rules. Codes are cut to eight bits, so callers stay within 0 to 0xFF.
Rows rows_of(int code) {
    Rows rows;
    std::copy_n(glyph(uint8_t(code)), 8, rows.begin());
    return rows;
}

int pixel_count(const Rows& rows) {
    int n = 0;
    for (uint8_t row : rows) n += std::popcount(row);
    return n;
}

// Rows whose pixel in column 0 (left edge) or column 7 (right edge) is set, as bit 7 = row 0.
uint8_t left_edge(const Rows& rows) {
    uint8_t edge = 0;
    // Shifting before adding leaves row 0 in bit 7 after eight rounds. A line that fills rows 3
    // and 4 gives 0x18.
    for (uint8_t row : rows) edge = uint8_t(edge << 1 | row >> 7);
    return edge;
}
// Takes the rows in the same order as left_edge, so a line crossing the whole cell gives equal
// values from both.
uint8_t right_edge(const Rows& rows) {
    uint8_t edge = 0;
    for (uint8_t row : rows) edge = uint8_t(edge << 1 | (row & 1));
    return edge;
}

}  // namespace

TEST(Font, BlankAndBlockGlyphsHaveTheirExactShapes) {
    struct Case { int code; const char* name; Rows rows; };
    const Case cases[] = {
        {0x00, "blank", {}},
        {0x20, "space", {}},
        {0xFF, "no-break space", {}},
        {0xDB, "full block", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0xDF, "upper half", {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
        {0xDC, "lower half", {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0xDD, "left half", {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},
        {0xDE, "right half", {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},
    };
    for (const Case& c : cases) EXPECT_EQ(rows_of(c.code), c.rows) << c.name;
}

// Shades must tile: a run of them forms one even texture without seams.
TEST(Font, ShadesAreRegularDithersOfIncreasingDensity) {
    struct Case { int code; int pixels_per_row; };
    const Case cases[] = {{0xB0, 2}, {0xB1, 4}, {0xB2, 6}};
    for (const Case& c : cases) {
        const Rows rows = rows_of(c.code);
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(std::popcount(rows[r]), c.pixels_per_row) << std::hex << c.code << " row " << r;
            // A period of four columns divides the cell's eight, so the pattern runs on into the
            // next cell. 0x88 passes; 0x81 has two pixels as well but fails, as 8 differs from 1.
            EXPECT_EQ(rows[r] >> 4, rows[r] & 0x0F) << std::hex << c.code << " row " << r << " repeats every 4 columns";
            if (r >= 2) {
                EXPECT_EQ(rows[r], rows[r - 2]) << std::hex << c.code << " row " << r << " repeats every 2 rows";
            }
        }
    }
    // Medium shade: a checkerboard, every pixel differs from its right and lower neighbours.
    const Rows medium = rows_of(0xB1);
    EXPECT_TRUE(medium[0] == 0xAA || medium[0] == 0x55);
    // ~ works on an int, so without the cast ~0xAA would be negative and never equal a row; cut to
    // eight bits it is 0x55.
    for (int r = 1; r < 8; ++r) EXPECT_EQ(medium[r], uint8_t(~medium[r - 1])) << "row " << r;
}

TEST(Font, PrintableAsciiGlyphsAreDrawnAndAllDifferent) {
    for (int a = 0x21; a <= 0x7E; ++a) {
        EXPECT_GT(pixel_count(rows_of(a)), 0) << "'" << char(a) << "'";
        // Starting at a + 1 compares each pair once and never a glyph with itself.
        for (int b = a + 1; b <= 0x7E; ++b)
            EXPECT_NE(rows_of(a), rows_of(b)) << "'" << char(a) << "' and '" << char(b) << "'";
    }
}

TEST(Font, LightHorizontalIsAFullWidthLineAtMidHeight) {
    const Rows rows = rows_of(0xC4);
    for (int r = 0; r < 8; ++r) {
        // The line may fill row 3, row 4 or both, so its thickness is left open.
        const bool line_row = r == 3 || r == 4;
        EXPECT_TRUE(rows[r] == 0x00 || (line_row && rows[r] == 0xFF)) << "row " << r;
    }
    // The loop alone would accept a blank glyph.
    EXPECT_GT(pixel_count(rows), 0);
}

// Each arm of a box-drawing glyph must meet the cell edge exactly where the
// plain line of its kind does (│ ║ at the top and bottom, ─ ═ at the sides),
// so any two box glyphs placed side by side or one above the other join.
TEST(Font, BoxDrawingArmsMeetTheCellEdgesWhereTheLinesDo) {
    // The values index vertical and horizontal below, so none must stay 0 to pick the empty
    // pattern there.
    enum Line { none, single, dbl };
    struct Case { int code; Line up, down, left, right; };
    const Case cases[] = {
        {0xB3, single, single, none, none},   {0xB4, single, single, single, none},
        {0xB5, single, single, dbl, none},    {0xB6, dbl, dbl, single, none},
        {0xB7, none, dbl, single, none},      {0xB8, none, single, dbl, none},
        {0xB9, dbl, dbl, dbl, none},          {0xBA, dbl, dbl, none, none},
        {0xBB, none, dbl, dbl, none},         {0xBC, dbl, none, dbl, none},
        {0xBD, dbl, none, single, none},      {0xBE, single, none, dbl, none},
        {0xBF, none, single, single, none},   {0xC0, single, none, none, single},
        {0xC1, single, none, single, single}, {0xC2, none, single, single, single},
        {0xC3, single, single, none, single}, {0xC4, none, none, single, single},
        {0xC5, single, single, single, single}, {0xC6, single, single, none, dbl},
        {0xC7, dbl, dbl, none, single},       {0xC8, dbl, none, none, dbl},
        {0xC9, none, dbl, none, dbl},         {0xCA, dbl, none, dbl, dbl},
        {0xCB, none, dbl, dbl, dbl},          {0xCC, dbl, dbl, none, dbl},
        {0xCD, none, none, dbl, dbl},         {0xCE, dbl, dbl, dbl, dbl},
        {0xCF, single, none, dbl, dbl},       {0xD0, dbl, none, single, single},
        {0xD1, none, single, dbl, dbl},       {0xD2, none, dbl, single, single},
        {0xD3, dbl, none, none, single},      {0xD4, single, none, none, dbl},
        {0xD5, none, single, none, dbl},      {0xD6, none, dbl, none, single},
        {0xD7, dbl, dbl, single, single},     {0xD8, single, single, dbl, dbl},
        {0xD9, single, none, single, none},   {0xDA, none, single, none, single},
    };
    const Rows vertical[3] = {{}, rows_of(0xB3), rows_of(0xBA)};
    const Rows horizontal[3] = {{}, rows_of(0xC4), rows_of(0xCD)};
    // Were the plain lines blank or alike at the edges, the comparisons below could pass without
    // telling the arms apart, so the test stops here.
    ASSERT_NE(vertical[single][0], 0);
    ASSERT_NE(vertical[dbl][0], 0);
    ASSERT_NE(vertical[single][0], vertical[dbl][0]);
    ASSERT_NE(left_edge(horizontal[single]), 0);
    ASSERT_NE(left_edge(horizontal[dbl]), 0);
    ASSERT_NE(left_edge(horizontal[single]), left_edge(horizontal[dbl]));
    for (const Case& c : cases) {
        const Rows rows = rows_of(c.code);
        SCOPED_TRACE(testing::Message() << "glyph 0x" << std::hex << c.code);
        // 0xB5, for example, must match 0xB3 in rows 0 and 7 and 0xCD at the left edge, and have
        // no pixel in its right column, since index none gives 0.
        EXPECT_EQ(rows[0], vertical[c.up][0]) << "top edge";
        EXPECT_EQ(rows[7], vertical[c.down][7]) << "bottom edge";
        EXPECT_EQ(left_edge(rows), left_edge(horizontal[c.left])) << "left edge";
        EXPECT_EQ(right_edge(rows), right_edge(horizontal[c.right])) << "right edge";
    }
}

TEST(Font, SmallSquareIsASolidCentredSquareClearOfTheEdges) {
    const Rows rows = rows_of(0xFE);
    // Starting values outside the cell let the first inked row set both; a blank glyph leaves
    // bottom at -1 and stops at the assertion.
    int top = 8, bottom = -1;
    uint8_t columns = 0;
    for (int r = 0; r < 8; ++r) {
        if (rows[r] == 0) continue;
        top = std::min(top, r);
        bottom = r;
        columns |= rows[r];
    }
    ASSERT_GE(bottom, 0) << "empty";
    const int height = bottom - top + 1;
    const int width = std::popcount(columns);
    const int left = std::countl_zero(columns);
    const int right = std::countr_zero(columns);
    // columns unites the ink of all rows, so a narrower row or a blank one in between makes the
    // count fall short of the box's area.
    EXPECT_EQ(pixel_count(rows), width * height) << "not a solid rectangle";
    // Columns 0x66 would give 1 + 4 + 1 = 6, which betrays the gap in the middle.
    EXPECT_EQ(left + width + right, 8) << "columns not contiguous";
    EXPECT_GE(width, 4);
    EXPECT_LE(width, 6);
    EXPECT_EQ(height, 4);
    EXPECT_GT(top, 0);
    EXPECT_LT(bottom, 7);
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    EXPECT_LE(std::abs(left - right), 1) << "not centred across";
    // With a height of 4 the difference is 2 * top - 4, which is even, so just rows 2 to 5 pass.
    EXPECT_LE(std::abs(top - (7 - bottom)), 1) << "not centred down";
}
