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
// Not emulated: the text modes (the program starts from "text mode" and returns
// to it, which only means the picture is gone), the viewport fill colour beyond
// a plain fill, and any BIOS service the show does not call.
#include <cstdint>
#include <climits>
#include <string_view>

#include "services/present.h"

struct Screen {
    uint8_t pixels[screen_height][screen_width];  // pixel values 0..3
    bool graphics_mode;      // false: the text mode the program was started in
    uint8_t background;      // RGBI colour 0..15 of pixel value 0 and the border
    bool bright;             // bright forms of the palette colours
    uint8_t palette;         // 0: green/red/brown, 1: cyan/magenta/grey
    int cursor_row;          // 1..25
    int cursor_column;       // 1..41; 41: the row is full, the next character wraps
    int16_t view_xmin, view_ymin, view_xmax, view_ymax;  // clip rectangle, screen pixels, inclusive
    int16_t origin_x, origin_y;                          // added to every drawing coordinate
    bool viewport_set;
};

extern Screen screen;

void screen_reset();  // program start: text mode, nothing drawn
Rgb rgbi_colour(int colour);  // the 16 CGA colours
void displayed_colours(Rgb out[4]);  // what pixel values 0..3 look like now

void set_screen_mode(int mode);
constexpr int not_given = INT32_MIN;
void set_colors(int background, int palette = not_given, int third = not_given);
void move_cursor(int row, int column);
void print_line(std::string_view text);  // code page 437 bytes
void clear_screen();
// Corners in screen pixels; fill and border are pixel values, or not_given.
void set_viewport(int x1, int y1, int x2, int y2, int fill, int border);
void plot(float x, float y, int colour);
void draw_line(float x1, float y1, float x2, float y2, int colour);
void draw_circle(float x, float y, float radius, int colour);

constexpr int default_colour = -1;

// 16-bit screen coordinate of a single-precision scene coordinate (before the origin).
int16_t screen_coordinate(const char* service, float value);
