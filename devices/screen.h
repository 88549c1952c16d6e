// SPDX-License-Identifier: MIT
#pragma once
// The CGA 320x200 four-colour mode as the show sees it.
//
//   x 0 ............................................ 319
//   y 0  +--------------------------------------------+  text row 1   (pixel rows 0..7)
//        | 40 x 25 text cells of 8x8 pixels           |
//        |   +------------------------------------+   |  viewport (after S8: 1,8 .. 310,191,
//        |   |  drawing is clipped here; scene    |   |  border one pixel outside it)
//        |   |  coordinates start at its corner   |   |
//        |   +------------------------------------+   |  rows 1..24 scroll
//  199   +--------------------------------------------+  text row 25  (pixel rows 192..199, never scrolls)
//
// Pixels hold values 0..3; what they look like follows the background, the
// palette and the bright flag (the colour-select register). Text is drawn in
// value 3 on value 0; clearing and scrolling fill with 0.
//
// The device only draws; the services check the show's arguments and charge
// what each step costs.
//
// Not emulated: the text modes (the program starts from "text mode" and returns
// to it, which only means the picture is gone), the viewport fill colour beyond
// a plain fill, and any BIOS service the show does not call.
#include <cstdint>

#include "units/frame.h"

struct Screen {
    uint8_t pixels[screen_height][screen_width];  // pixel values 0..3
    bool graphics_mode;      // false: the text mode the program was started in
    uint8_t background;      // RGBI colour 0..15 of pixel value 0 and the border
    bool bright;             // bright forms of the palette colours
    uint8_t palette;         // 0: green/red/brown, 1: cyan/magenta/grey
    int cursor_row;          // text row 1..25
    int cursor_column;       // text column 1..41; 41: the row is full, the next character wraps
    int16_t view_xmin, view_ymin, view_xmax, view_ymax;  // clip rectangle, screen pixels, inclusive
    int16_t origin_x, origin_y;                          // added to every drawing coordinate
    bool viewport_set;
};

constexpr int text_rows = 25;
constexpr int text_columns = 40;
constexpr int default_colour = -1;  // drawing calls: pixel value 3

struct ViewportRect {
    int16_t x1, y1, x2, y2;  // screen pixels, inclusive
};

void screen_reset(Screen& screen);  // program start: text mode, nothing drawn
Rgb rgbi_colour(int colour);        // the 16 CGA colours
void displayed_colours(const Screen& screen, Rgb out[4]);  // what pixel values 0..3 look like now

// Pixel value drawn for a colour argument: low 8 bits, unsigned, clamped to 3.
uint8_t pixel_value(int colour);

// Selects the 320x200 four-colour mode; false (nothing changes) when it is already selected.
bool screen_select_graphics(Screen& screen);
// Negative: unchanged. The background also sets bright from its bit 3; the palette is 0 or 1.
void screen_set_colors(Screen& screen, int background, int palette);
// One character at the cursor; the column moves on.
void screen_draw_character(Screen& screen, uint8_t code);
// Column 1 of the next row; true when that scrolled the text window.
bool screen_line_break(Screen& screen);
void screen_clear(Screen& screen);
// Corners already checked and ordered; fill and border: pixel values, or negative for none.
void screen_set_viewport(Screen& screen, ViewportRect rect, int fill, int border);

// Drawing takes 16-bit scene coordinates: the origin is added and the result clipped here.
void screen_plot(Screen& screen, int16_t x, int16_t y, uint8_t value);
struct LineDrawn {
    int64_t pixels;   // pixels set
    bool horizontal;  // one row: set a byte (four pixels) at a time
};
LineDrawn screen_draw_line(Screen& screen, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t value);
// r: 0..32767. Returns the midpoint steps taken.
int64_t screen_draw_circle(Screen& screen, int16_t x, int16_t y, int r, uint8_t value);
