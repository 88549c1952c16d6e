// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "services/program.h"
#include "test_machine.h"

namespace {

// Number of pixels of value v in a rectangle (inclusive).
int count_pixels(int x1, int y1, int x2, int y2, int v) {
    // Both ends of both ranges count, and the coordinates index the array directly, so they must
    // lie on the 320 by 200 screen.
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += machine().screen.pixels[y][x] == v;
    return n;
}

// A full-block cell ("█" is all 64 pixels) at this text row and column.
bool full_cell(int row, int column) {
    // Text rows and columns count from 1, pixels from 0: row 13, column 40 is x 312 to 319, y 96
    // to 103.
    int x = 8 * (column - 1), y = 8 * (row - 1);
    // A single pixel of another value makes the cell not full, so a false result does not prove
    // that the cell is blank.
    return count_pixels(x, y, x + 7, y + 7, 3) == 64;
}

// The inside is 310 by 184 pixels with a border of value 1, and offset (0, 0) is then screen pixel
// (1, 8). The expected positions below depend on these numbers.
void set_show_viewport() { set_viewport(1, 8, 310, 191, not_given, 1); }

// One byte makes one character cell, so n is also the number of columns the text needs; a UTF-8
// block would take three bytes.
const std::string block(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += '\xDB';
    return s;
}

bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

}  // namespace

TEST(ScreenMode, FirstCallSelectsTheModeSecondChangesNothing) {
    fresh_screen();
    EXPECT_EQ(machine().screen.background, 0);
    EXPECT_TRUE(machine().screen.bright);
    EXPECT_EQ(machine().screen.palette, 1);
    set_show_viewport();
    set_colors(3, 0);
    // Offset (5, 5) lands on x 1 + 5 = 6, y 8 + 5 = 13, read back below as pixels[13][6].
    plot(5, 5, 2);
    move_cursor(7, 9);
    // Background 3 and palette 0 differ from the 0 and 1 seen after fresh_screen, so a second call
    // that reset the state would show here.
    set_screen_mode(1);
    EXPECT_EQ(machine().screen.pixels[13][6], 2);
    EXPECT_EQ(machine().screen.background, 3);
    EXPECT_EQ(machine().screen.palette, 0);
    EXPECT_EQ(machine().screen.cursor_row, 7);
    EXPECT_EQ(machine().screen.cursor_column, 9);
    EXPECT_TRUE(machine().screen.viewport_set);
    EXPECT_EQ(machine().screen.origin_x, 1);
    // error_report gives an empty string when the call raises no error, so a refusal is tested as
    // "not empty".
    EXPECT_NE(error_report([&] { set_screen_mode(2); }), "");
}

TEST(Colours, SixteenRgbiColours) {
    // Bits 2, 1 and 0 add 0xAA of red, green and blue, and bit 3 adds 0x55 to all three. Colour 6
    // is the exception: its green is 0x55, which makes brown instead of dark yellow.
    const Rgb expected[16] = {{0, 0, 0},       {0, 0, 0xAA},    {0, 0xAA, 0},    {0, 0xAA, 0xAA},
                              {0xAA, 0, 0},    {0xAA, 0, 0xAA}, {0xAA, 0x55, 0}, {0xAA, 0xAA, 0xAA},
                              {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
                              {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
    for (int c = 0; c < 16; ++c) EXPECT_TRUE(same(rgbi_colour(c), expected[c])) << "colour " << c;
}

// The background is the first value's low four bits, bright is its bit 3, and the palette is the
// lowest bit of the last value given. For 30, 1, 30 that is 30 - 16 = 14, bright on, palette 0.
// The row 15, 0, 1 tells the sources apart: bright comes from the 15, the palette from the final 1
// and not the middle 0.
TEST(Colours, SetColorsTakesBackgroundFromTheFirstAndPaletteFromTheLastGiven) {
    struct Case {
        int a, b, c;
        int background, palette;
        bool bright;
    } cases[] = {
        {0, 1, 0, 0, 0, false},      {2, 1, not_given, 2, 1, false}, {1, 2, not_given, 1, 0, false},
        {30, 1, 30, 14, 0, true},    {8, 1, 8, 8, 0, true},           {15, 0, 1, 15, 1, true},
        {255, 0, 255, 15, 1, true},  {24, 1, 24, 8, 0, true},
    };
    for (const Case& c : cases) {
        fresh_screen();
        set_colors(c.a, c.b, c.c);
        EXPECT_EQ(machine().screen.background, c.background) << c.a << "," << c.b << "," << c.c;
        EXPECT_EQ(machine().screen.palette, c.palette) << c.a << "," << c.b << "," << c.c;
        EXPECT_EQ(machine().screen.bright, c.bright) << c.a << "," << c.b << "," << c.c;
    }
    // One value keeps the palette and sets bright from bit 3.
    fresh_screen();
    set_colors(2, 0);
    // 1 is odd, so a palette wrongly taken from this single value would be 1 instead of the kept
    // 0.
    set_colors(1);
    EXPECT_EQ(machine().screen.palette, 0);
    EXPECT_FALSE(machine().screen.bright);
    // 255 is accepted in the table above, so 256 is the first value too large.
    for (int bad : {256, -1, 1000}) EXPECT_NE(error_report([&] { set_colors(bad); }), "");
    EXPECT_NE(error_report([&] { set_colors(0, 1, 256); }), "");
}

// Values 1 to 3 show colours 2, 4, 6 in palette 0 and 3, 5, 7 in palette 1, plus 8 when bright is
// on. Value 0 shows the background colour itself.
TEST(Colours, DisplayedColoursFollowPaletteBrightAndBackground) {
    fresh_screen();
    set_colors(0, 1, 0);
    Rgb shown[4];
    displayed_colours(machine().screen, shown);
    EXPECT_TRUE(same(shown[0], rgbi_colour(0)));
    EXPECT_TRUE(same(shown[3], Rgb{0xAA, 0x55, 0}));  // brown on black
    set_colors(30, 1, 30);
    displayed_colours(machine().screen, shown);
    EXPECT_TRUE(same(shown[0], Rgb{0xFF, 0xFF, 0x55}));  // yellow
    EXPECT_TRUE(same(shown[1], rgbi_colour(10)));
    EXPECT_TRUE(same(shown[3], rgbi_colour(14)));
    set_colors(1, 1);
    displayed_colours(machine().screen, shown);
    EXPECT_TRUE(same(shown[2], rgbi_colour(5)));  // magenta, bright off
}

// Text that does not fit in the rest of the row starts on the next one, unless the cursor is
// already in column 1. From column 38, three characters end exactly at column 40 and stay; from
// column 39 they would need column 41 and move down. Filling column 40 adds no second line break,
// so 40 characters from row 2 end on row 3.
TEST(PrintLine, BreaksWrapsAndScrollsAsTheCursorRules) {
    struct Case {
        const char* what;
        int row, column;
        size_t length;
        int first_row, first_column;  // where the first character lands
        int end_row, end_column;      // cursor afterwards
    } cases[] = {
        {"long message breaks early", 10, 10, 123, 11, 1, 15, 1},
        {"short text stays", 7, 38, 3, 7, 38, 8, 1},
        {"one too long breaks", 7, 39, 3, 8, 1, 9, 1},
        {"full row, one break", 2, 1, 40, 2, 1, 3, 1},
        {"41 characters wrap", 2, 1, 41, 2, 1, 4, 1},
    };
    for (const Case& c : cases) {
        fresh_screen();
        move_cursor(c.row, c.column);
        print_line(block(c.length));
        EXPECT_TRUE(full_cell(c.first_row, c.first_column)) << c.what;
        EXPECT_EQ(machine().screen.cursor_row, c.end_row) << c.what;
        EXPECT_EQ(machine().screen.cursor_column, c.end_column) << c.what;
    }
    // The 123-byte message: rows 11 to 13 full, three characters on row 14.
    fresh_screen();
    move_cursor(10, 10);
    print_line(block(123));
    // The early break leaves the old cursor position blank. Then 123 = 3 * 40 + 3 fills three rows
    // and three cells of a fourth.
    EXPECT_FALSE(full_cell(10, 10));
    EXPECT_TRUE(full_cell(13, 40));
    EXPECT_TRUE(full_cell(14, 3));
    EXPECT_FALSE(full_cell(14, 4));
}

TEST(PrintLine, RowTwentyFiveDrawsThereAndScrollsTheWindowAbove) {
    fresh_screen();
    move_cursor(2, 1);
    print_line(block(40));
    move_cursor(25, 1);
    // The line break after row 25 scrolls rows 1 to 24 up by one and puts the cursor on row 24,
    // not back on row 25.
    print_line(block(36));
    EXPECT_TRUE(full_cell(1, 40));   // moved up from row 2
    EXPECT_FALSE(full_cell(2, 1));   // row 2 empty
    EXPECT_TRUE(full_cell(25, 36));  // row 25 never moves
    EXPECT_FALSE(full_cell(25, 37));
    EXPECT_EQ(machine().screen.cursor_row, 24);
    EXPECT_EQ(machine().screen.cursor_column, 1);
    // An empty line on row 24 scrolls once: row 1's text leaves the machine().screen.
    print_line("");
    EXPECT_FALSE(full_cell(1, 1));
    // Pixel rows 184 to 191 are text row 24, which the scroll must leave blank.
    EXPECT_EQ(count_pixels(0, 184, 319, 191, 0), 320 * 8);
    EXPECT_EQ(machine().screen.cursor_row, 24);
}

TEST(PrintLine, EachCharacterReplacesItsWholeCell) {
    fresh_screen();
    // Value 1 is neither the text's 3 nor the background's 0, so a space that only skipped its
    // cell would leave it visible.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) machine().screen.pixels[y][x] = 1;
    print_line(" ");
    EXPECT_EQ(count_pixels(0, 0, 7, 7, 0), 64);
}

TEST(ClearScreen, WithAViewportClearsOnlyItsRectangle) {
    fresh_screen();
    move_cursor(2, 1);
    print_line(block(40));
    move_cursor(25, 1);
    print_line(block(10));  // scrolls row 2's text into row 1; cursor on row 24
    set_show_viewport();
    // Gives the clear something to remove inside the viewport, at screen pixel (101, 108).
    plot(100, 100, 3);
    clear_screen();
    EXPECT_EQ(count_pixels(1, 8, 310, 191, 0), 310 * 184);
    EXPECT_EQ(machine().screen.pixels[193][0], 3);        // row 25 stays (its top pixel row is the border's)
    EXPECT_EQ(machine().screen.pixels[0][0], 3);          // row 1 stays
    EXPECT_EQ(count_pixels(0, 7, 311, 7, 1), 312);      // the border stays
    // The ten blocks cover x 0 to 79, so the count starts to their right: 311 - 80 + 1 = 232.
    EXPECT_EQ(count_pixels(80, 192, 311, 192, 1), 232);
    // With a viewport the text cursor keeps its row; only the clear of the whole screen below
    // sends it home.
    EXPECT_EQ(machine().screen.cursor_row, 24);
    // Without a viewport the whole screen goes and the cursor returns home.
    fresh_screen();
    move_cursor(5, 5);
    print_line(block(3));
    clear_screen();
    EXPECT_EQ(count_pixels(0, 0, 319, 199, 0), 320 * 200);
    EXPECT_EQ(machine().screen.cursor_row, 1);
    EXPECT_EQ(machine().screen.cursor_column, 1);
}

TEST(Viewport, BorderOnePixelOutsideAndCornersChecked) {
    fresh_screen();
    set_show_viewport();
    // Each side includes its corners: 310 + 2 = 312 pixels across and 184 + 2 = 186 down.
    EXPECT_EQ(count_pixels(0, 7, 311, 7, 1), 312);      // top
    EXPECT_EQ(count_pixels(0, 192, 311, 192, 1), 312);  // bottom
    EXPECT_EQ(count_pixels(0, 7, 0, 192, 1), 186);      // left
    EXPECT_EQ(count_pixels(311, 7, 311, 192, 1), 186);  // right
    EXPECT_EQ(count_pixels(1, 8, 310, 191, 1), 0);
    struct Bad {
        int x1, y1, x2, y2;
    } bad[] = {{-1, 0, 10, 10}, {0, 0, 320, 10}, {0, 0, 10, 200}, {5, 0, 5, 10}, {0, 5, 10, 5}};
    // The bad corners are a negative one, one just past x 319, one just past y 199, and two
    // rectangles whose corners share an x or a y.
    for (const Bad& b : bad) EXPECT_NE(error_report([&] { set_viewport(b.x1, b.y1, b.x2, b.y2, not_given, 1); }), "");
}

// Halves round to the even neighbour: offsets 2.5 and 3.5 become 2 and 4, screen pixel (3, 12).
// Whole offsets then wrap to signed 16 bits, so 65636 acts as 100. Colour 15 comes out as 3, but
// 258 as 2, so limiting the colour to 3 without first dropping the high bits would fail.
TEST(Plot, ConvertsOffsetsClipsAndClampsColours) {
    struct Case {
        float x, y;
        int colour;
        int screen_x, screen_y, value;  // screen_x < 0: nothing may be set
    } cases[] = {
        {0, 0, 15, 1, 8, 3},      {309, 183, 1, 310, 191, 1},     {310, 0, 1, -1, 0, 0},
        {0, 184, 2, -1, 0, 0},    {-1, 0, 2, -1, 0, 0},            {100 + 65536.0f, 5, 2, 101, 13, 2},
        {2.5f, 3.5f, 2, 3, 12, 2}, {1.5f, 0.5f, 258, 3, 8, 2},      {100, 5 - 65536.0f, 1, 101, 13, 1},
        {0, 98304.0f, 3, -1, 0, 0},  // 98304 wraps to -32768
    };
    for (const Case& c : cases) {
        fresh_screen();
        set_show_viewport();
        // A clipped point has no pixel to look at, so the test compares the number of zero pixels
        // in the viewport before and after.
        int before = count_pixels(1, 8, 310, 191, 0);
        plot(c.x, c.y, c.colour);
        if (c.screen_x < 0) {
            EXPECT_EQ(count_pixels(1, 8, 310, 191, 0), before) << c.x << "," << c.y;
        } else {
            EXPECT_EQ(machine().screen.pixels[c.screen_y][c.screen_x], c.value) << c.x << "," << c.y;
        }
    }
    fresh_screen();
    // Values past the 32-bit integer range, and NaN, are errors; they do not wrap as 65636 does.
    EXPECT_NE(error_report([&] { plot(3e9f, 0, 1); }), "");
    EXPECT_NE(error_report([&] { plot(0, NAN, 1); }), "");
}

TEST(DrawLine, QuarterPixelRasterBothDirections) {
    fresh_screen();
    // The exact height at x is x / 10, and the row changes between 0.2 and 0.3, not at one half.
    draw_line(0, 0, 10, 1, 3);
    for (int x = 0; x <= 10; ++x) {
        EXPECT_EQ(machine().screen.pixels[0][x], x <= 2 ? 3 : 0) << x;
        EXPECT_EQ(machine().screen.pixels[1][x], x >= 3 ? 3 : 0) << x;
    }
    // The same segment the other way round sets the same pixels.
    struct Segment {
        float x1, y1, x2, y2;
    } segments[] = {{3, 4, 50, 27}, {10, 90, 13, 5}, {0, 0, 10, 1}, {40, 40, 40, 60}, {7, 7, 60, 7}, {100, 20, 30, 21}};
    for (const Segment& s : segments) {
        fresh_screen();
        draw_line(s.x1, s.y1, s.x2, s.y2, 3);
        uint64_t forward = picture_digest(&machine().screen.pixels[0][0]);
        // Starting from a blank screen keeps pixels of the first drawing from hiding ones the
        // reversed line misses.
        fresh_screen();
        draw_line(s.x2, s.y2, s.x1, s.y1, 3);
        EXPECT_EQ(picture_digest(&machine().screen.pixels[0][0]), forward) << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2;
        int pixels = count_pixels(0, 0, 319, 199, 3);
        // Both end points are drawn, hence the + 1: (3, 4) to (50, 27) spans 47 columns and sets
        // 48 pixels.
        int span = static_cast<int>(std::max(std::fabs(s.x2 - s.x1), std::fabs(s.y2 - s.y1))) + 1;
        EXPECT_EQ(pixels, span);  // one pixel per column or per row
    }
}

TEST(DrawLine, FullWidthRowAndDefaultColour) {
    fresh_screen();
    draw_line(0, 8, 319, 8, 2);
    EXPECT_EQ(count_pixels(0, 8, 319, 8, 2), 320);
    draw_line(0, 9, 319, 9, default_colour);
    EXPECT_EQ(count_pixels(0, 9, 319, 9, 3), 320);
}

TEST(DrawLine, ClipsToTheViewportRoundingHalvesAwayFromZero) {
    // (-10, 0) .. (10, 1) in a viewport from x 0: moved onto x = 0 at y = 0 + R(1 * 10 / 20) = 1.
    fresh_screen();
    set_viewport(0, 0, 319, 199, not_given, not_given);  // origin stays (0, 0)
    draw_line(-10, 0, 10, 1, 3);
    EXPECT_EQ(machine().screen.pixels[1][0], 3);
    EXPECT_EQ(machine().screen.pixels[0][0], 0);
    // The moved start (0, 1) makes the rest a flat run from x 0 to 10, which is 11 pixels.
    // Rounding 0.5 to even, as plot does, would have started it on row 0.
    EXPECT_EQ(count_pixels(0, 0, 319, 199, 3), 11);
    // Entirely outside: nothing.
    fresh_screen();
    set_show_viewport();
    // One line lies wholly left of the viewport and one wholly right. The border has value 1, so
    // counting 3s over the whole screen ignores it.
    draw_line(-50, -5, -10, 300, 3);
    draw_line(400, 10, 500, 20, 3);
    EXPECT_EQ(count_pixels(0, 0, 319, 199, 3), 0);
    // Crossing the viewport: clipped to its rectangle, border untouched.
    draw_line(-100, 50, 500, 50, 3);
    EXPECT_EQ(count_pixels(1, 58, 310, 58, 3), 310);
    EXPECT_EQ(machine().screen.pixels[58][0], 1);
    EXPECT_EQ(machine().screen.pixels[58][311], 1);
}

// The radius is horizontal and the vertical one is 5/6 of it, rounded: 10 gives 8.33, so 8, and
// 110 gives 91.67, so 92.
TEST(DrawCircle, MidpointWithTheModesAspect) {
    fresh_screen();
    draw_circle(150, 100, 10, 3);
    EXPECT_EQ(machine().screen.pixels[100][140], 3);  // leftmost
    EXPECT_EQ(machine().screen.pixels[100][160], 3);  // rightmost
    EXPECT_EQ(machine().screen.pixels[92][150], 3);   // topmost: vertical radius 8
    EXPECT_EQ(machine().screen.pixels[108][150], 3);
    EXPECT_EQ(count_pixels(0, 0, 319, 91, 3), 0);
    EXPECT_EQ(count_pixels(0, 0, 139, 199, 3), 0);
    fresh_screen();
    draw_circle(150, 100, 110, 2);
    EXPECT_EQ(machine().screen.pixels[8][150], 2);  // vertical radius 92
    EXPECT_EQ(count_pixels(0, 0, 319, 7, 2), 0);
    fresh_screen();
    // The radius rounds to 0, which still draws the centre pixel.
    draw_circle(150, 100, 0.4f, 3);
    EXPECT_EQ(machine().screen.pixels[100][150], 3);
    EXPECT_EQ(count_pixels(0, 0, 319, 199, 3), 1);
    // The centre below the screen: nothing at all.
    fresh_screen();
    draw_circle(90, 200, 0.017f, 3);
    EXPECT_EQ(count_pixels(0, 0, 319, 199, 3), 0);
}

// The largest radius is 32767 after rounding halves to even, which is why 32766.5 passes and
// 32767.5 does not. Colour -1 is accepted and -2 refused.
TEST(DrawCircle, RefusesBadRadiiAndColours) {
    fresh_screen();
    EXPECT_NE(error_report([&] { draw_circle(10, 10, -1, 3); }), "");
    EXPECT_NE(error_report([&] { draw_circle(10, 10, 32767.5f, 3); }), "");  // rounds to 32768
    EXPECT_NE(error_report([&] { draw_circle(10, 10, 5, -2); }), "");
    EXPECT_EQ(error_report([&] { draw_circle(10, 10, 5, -1); }), "");
    EXPECT_EQ(error_report([&] { draw_circle(10, 10, 32766.5f, 3); }), "");  // rounds to 32766, mostly off screen
}

TEST(MoveCursor, RowsAndColumnsOutsideTheGridAreRefused) {
    fresh_screen();
    // The last row and column are valid; the refused pairs include one step past each edge of the
    // 25 by 40 grid.
    EXPECT_EQ(error_report([&] { move_cursor(25, 40); }), "");
    struct Bad {
        int row, column;
    } bad[] = {{0, 1}, {26, 1}, {1, 0}, {1, 41}, {-5, -5}};
    for (const Bad& b : bad) EXPECT_NE(error_report([&] { move_cursor(b.row, b.column); }), "") << b.row << "," << b.column;
}
