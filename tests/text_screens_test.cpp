// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string_view>

#include "scenes/cp437.h"
#include "scenes/text_screens.h"
#include "devices/font.h"
#include "test_machine.h"

namespace {

// The cell at this text row and column shows this code-page-437 byte: glyph
// pixels in value 3, the rest 0.
bool cell_shows(int row, int column, uint8_t code) {
    const uint8_t* rows = glyph(code);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            int expected = (rows[y] >> (7 - x)) & 1 ? 3 : 0;
            if (machine().screen.pixels[8 * (row - 1) + y][8 * (column - 1) + x] != expected) return false;
        }
    return true;
}

// The cells from this column on show the text, blanks as empty cells.
::testing::AssertionResult cells_show(int row, int column, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (!cell_shows(row, column + int(i), uint8_t(text[i])))
            return ::testing::AssertionFailure() << "row " << row << " column " << column + int(i);
    return ::testing::AssertionSuccess();
}

bool row_is_empty(int row) {
    for (int y = 8 * (row - 1); y < 8 * row; ++y)
        for (int x = 0; x < 320; ++x)
            if (machine().screen.pixels[y][x] != 0) return false;
    return true;
}

// Expected texts of one type, so they fit in one array.
using Text = Cp437Text<40>;
template <size_t N>
consteval Text text(const char (&utf8)[N]) {
    auto bytes = cp437(utf8);
    Text out{};
    for (size_t i = 0; i < bytes.size; ++i) out.bytes[i] = bytes.bytes[i];
    out.size = bytes.size;
    return out;
}

constexpr Text full_blocks = text("████████");

}  // namespace

TEST(TextScreens, OpeningScreenEndsOnRow24WithBlackBackgroundAndPaletteZero) {
    fresh_screen();  // palette 1: the screen's own calls must set 0
    opening_screen();
    EXPECT_EQ(machine().screen.cursor_row, 24);
    EXPECT_EQ(machine().screen.cursor_column, 1);
    EXPECT_EQ(machine().screen.background, 0);  // the call after the 23rd row; before it came (2, 1, 0)
    EXPECT_EQ(machine().screen.palette, 0);
    EXPECT_TRUE(cells_show(1, 1, text("██   █").view()));
    EXPECT_TRUE(row_is_empty(7));
    EXPECT_TRUE(cells_show(23, 1, text(" █  █ █  █ █▄   █  █ █ █ ▌█▄ ▌").view()));
    fresh_screen();
    EXPECT_EQ(charges(&Costs::set_colors, opening_screen), 24);  // one before each row, one after
    EXPECT_EQ(charges(&Costs::print_call, opening_screen), 23);
}

TEST(TextScreens, ArtScreenEndsOnRow21) {
    fresh_screen();
    art_screen();
    EXPECT_EQ(machine().screen.cursor_row, 21);
    EXPECT_TRUE(row_is_empty(1));
    EXPECT_TRUE(cells_show(2, 1, text("███ █ █").view()));
    EXPECT_TRUE(cells_show(20, 32, text("▀▀ ▌▌▌").view()));
}

TEST(TextScreens, MessageMovesToRow11AndEndsOnRow15) {
    fresh_screen();
    move_cursor(10, 10);
    message_screen();
    EXPECT_TRUE(row_is_empty(10));
    EXPECT_TRUE(cells_show(11, 1, "Well, i"));
    EXPECT_TRUE(cells_show(14, 1, "ys.    "));
    EXPECT_EQ(machine().screen.cursor_row, 15);
    EXPECT_EQ(machine().screen.cursor_column, 1);
}

TEST(TextScreens, TwoRowOpeningsEndOnRows1And25) {
    struct Case {
        void (*rows)();
        std::string_view first, second;
    };
    const Case cases[] = {
        {greeting_rows, "Greets to: Velmor,Trindalux,Pelbin,drusk", "Jov,Marvolene,Quillabor,Ploddertamix"},
        {credit_rows, "Anyways, this 32K intro is by Orim", "Greets also to all at Quandrel! :)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        fresh_screen();
        c.rows();
        EXPECT_TRUE(cells_show(1, 1, c.first));
        EXPECT_TRUE(row_is_empty(2));  // a full 40-column row adds no empty row of its own
        EXPECT_TRUE(cells_show(25, 1, c.second));
        EXPECT_EQ(machine().screen.cursor_row, 24);
    }
}

TEST(TextScreens, ReprintedRowReplacesTheDotsUnderIt) {
    fresh_screen();
    for (int x = 0; x < 320; ++x) plot(float(x), 50, 1);  // text row 7
    reprinted_row();
    EXPECT_TRUE(cells_show(7, 3, "Well, it's pixels & CGA.."));
    EXPECT_EQ(machine().screen.pixels[50][8 * 2 - 1], 1);  // beside the row, the dots stay
    EXPECT_EQ(machine().screen.pixels[50][8 * 27], 1);
    EXPECT_EQ(machine().screen.cursor_row, 8);
}

TEST(TextScreens, LogoStartsWithTwoBlanksAndEndsOnRow6) {
    fresh_screen();
    logo_rows();
    for (int row = 1; row <= 5; ++row) EXPECT_TRUE(cells_show(row, 1, "  ")) << row;
    EXPECT_FALSE(cells_show(1, 3, " "));
    EXPECT_EQ(machine().screen.cursor_row, 6);
}

// S16 then S18, from the cursor each program's S15 leaves: the block word
// scrolls or not, THE always ends on rows 13-23 and lifts the block to rows
// 4-12, and END stands at fixed rows over it.
TEST(TextScreens, BlockWordAndClosingLettersFromEitherCursor) {
    struct Case {
        int start_row;
        int block_top_row, block_end_cursor;
    };
    const Case cases[] = {{20, 15, 24}, {13, 13, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start_row);
        fresh_screen();
        move_cursor(c.start_row, 1);
        block_word_screen();
        EXPECT_EQ(machine().screen.cursor_row, c.block_end_cursor);
        for (int row = c.block_top_row; row < c.block_top_row + 9; ++row)
            EXPECT_TRUE(cells_show(row, 30, full_blocks.view())) << row;
        EXPECT_FALSE(cells_show(c.block_top_row - 1, 30, full_blocks.view()));

        closing_letters();
        constexpr Text the[11] = {text("███"), text(" █ "), text(" █ "), text("   "), text("█ █"), text("█─█"),
                                  text("█ █"), text("   "), text("█▀█"), text("█─ "), text("█▄█")};
        for (int i = 0; i < 11; ++i) EXPECT_TRUE(cells_show(13 + i, 1, the[i].view()));
        for (int row = 4; row <= 12; ++row) EXPECT_TRUE(cells_show(row, 30, text("██████").view())) << row;
        EXPECT_FALSE(cells_show(13, 30, text("██████").view()));
        EXPECT_TRUE(cells_show(5, 36, text("█▀█").view()));
        EXPECT_TRUE(cells_show(6, 36, text("█─ ").view()));
        EXPECT_TRUE(cells_show(8, 36, text("██ ").view()));  // the empty row erases nothing
        EXPECT_TRUE(cells_show(9, 36, text("█▀▌").view()));
        EXPECT_TRUE(cells_show(15, 36, text("█▄█").view()));
    }
}
