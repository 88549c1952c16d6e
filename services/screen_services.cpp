// SPDX-License-Identifier: MIT
#include "services/screen_services.h"

#include <cmath>

#include "machine/machine.h"
#include "services/program.h"

namespace {

// A line break, with the scroll it may cost.
void line_break(Machine& m) {
    // The device reports whether the break scrolled the picture, and a break that only moves the
    // cursor is free here.
    if (screen_line_break(m.screen)) charge(m.cost.scroll);
}

}  // namespace

// Rounds the value, then keeps only its low 16 bits, so a coordinate far off the screen wraps
// instead of being clamped or refused. The service name is there for the error report.
int16_t screen_coordinate(const char* service, float value) {
    const double rounded = std::rint(static_cast<double>(value));  // halves to even
    // Negated so that NaN, which fails both comparisons, ends up in the error too. The test is
    // made in double, where both 32-bit limits are exact, and it must come before the cast, which
    // is undefined outside them.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        runtime_error(service, "coordinate %g is beyond the 32-bit range", static_cast<double>(value));
    // 40000 becomes -25536 and 70000 becomes 4464.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(rounded)));
}

void set_screen_mode(int mode) {
    if (mode != 1) runtime_error("set_screen_mode", "mode %d is not available (only 1, 320x200 in four colours)", mode);
    Machine& m = machine();
    charge(m.cost.set_screen_mode);
    screen_select_graphics(m.screen);  // already selected: nothing at all changes
}

// All three values are range-checked, even a palette that a third value then overrides. Omitted
// ones reach the device as -1.
void set_colors(int background, int palette, int third) {
    const int values[3] = {background, palette, third};
    for (int value : values)
        if (value != not_given && (value < 0 || value > 255))
            runtime_error("set_colors", "value %d is out of range 0..255", value);
    // A third value decides the palette and the second is not looked at.
    const int chosen_palette = third != not_given ? third : palette != not_given ? palette : -1;
    Machine& m = machine();
    // Only the lowest bit of the palette choice counts: 5 selects palette 1, and a third value of
    // 2 selects palette 0 whatever the second says. The background is passed on whole.
    screen_set_colors(m.screen, background != not_given ? background : -1, chosen_palette < 0 ? -1 : chosen_palette & 1);
    charge(m.cost.set_colors);
}

// Rows and columns count from 1. Both are checked before either is stored, so an error leaves the
// cursor where it was.
void move_cursor(int row, int column) {
    if (row < 1 || row > text_rows) runtime_error("move_cursor", "row %d is out of range 1..25", row);
    if (column < 1 || column > text_columns) runtime_error("move_cursor", "column %d is out of range 1..40", column);
    Machine& m = machine();
    m.screen.cursor_row = row;
    m.screen.cursor_column = column;
    charge(m.cost.move_cursor);
}

void print_line(std::string_view text) {
    Machine& m = machine();
    Screen& screen = m.screen;
    const int length = static_cast<int>(text.size());
    // Text that doesn't fit in the rest of a started row begins on a new one: at column 35 six
    // characters fit, so seven break first. At column 1 there is nothing to gain, and longer text
    // simply wraps below.
    if (screen.cursor_column > 1 && length > text_columns + 1 - screen.cursor_column) line_break(m);
    for (char byte : text) {
        // The wrap waits until another character needs the room. A text of exactly 40 characters
        // from column 1 therefore gets just the closing break, with no blank row after it.
        if (screen.cursor_column == text_columns + 1) line_break(m);
        // Through uint8_t, because codes above 127 would turn negative where char is signed.
        screen_draw_character(screen, static_cast<uint8_t>(byte));
        charge(m.cost.character);
    }
    line_break(m);
    charge(m.cost.print_call);
}

void clear_screen() {
    Machine& m = machine();
    screen_clear(m.screen);
    charge(m.cost.clear_screen);
}

void set_viewport(int x1, int y1, int x2, int y2, int fill, int border) {
    auto on_screen = [](int x, int y) { return x >= 0 && x < screen_width && y >= 0 && y < screen_height; };
    if (!on_screen(x1, y1)) runtime_error("set_viewport", "corner (%d, %d) is off the screen", x1, y1);
    if (!on_screen(x2, y2)) runtime_error("set_viewport", "corner (%d, %d) is off the screen", x2, y2);
    if (x1 == x2 || y1 == y2)
        runtime_error("set_viewport", "corners (%d, %d) and (%d, %d) must differ in x and in y", x1, y1, x2, y2);
    // The corners may come in any order: (300, 150) and (20, 10) give left 20, top 10, right 300,
    // bottom 150. The narrowing loses nothing, since both corners have passed the screen check.
    const ViewportRect rect{static_cast<int16_t>(x1 < x2 ? x1 : x2), static_cast<int16_t>(y1 < y2 ? y1 : y2),
                            static_cast<int16_t>(x1 < x2 ? x2 : x1), static_cast<int16_t>(y1 < y2 ? y2 : y1)};
    Machine& m = machine();
    screen_set_viewport(m.screen, rect, fill != not_given ? pixel_value(fill) : -1,
                        border != not_given ? pixel_value(border) : -1);
    charge(m.cost.set_viewport);
}

void plot(float x, float y, int colour) {
    const int16_t sx = screen_coordinate("plot", x);
    const int16_t sy = screen_coordinate("plot", y);
    Machine& m = machine();
    screen_plot(m.screen, sx, sy, pixel_value(colour));
    charge(m.cost.plot);
}

void draw_line(float x1, float y1, float x2, float y2, int colour) {
    const int16_t sx1 = screen_coordinate("draw_line", x1);
    const int16_t sy1 = screen_coordinate("draw_line", y1);
    const int16_t sx2 = screen_coordinate("draw_line", x2);
    const int16_t sy2 = screen_coordinate("draw_line", y2);
    Machine& m = machine();
    const uint8_t value = colour == default_colour ? 3 : pixel_value(colour);
    const LineDrawn drawn = screen_draw_line(m.screen, sx1, sy1, sx2, sy2, value);
    FineClocks spent = m.cost.line_call;
    // A horizontal line is charged by groups of four pixels, rounded up, so 10 pixels cost 3
    // bytes. Other lines pay for each pixel the device reports.
    if (drawn.horizontal)
        spent += m.cost.line_byte * ((drawn.pixels + 3) / 4);
    else
        spent += m.cost.line_pixel * drawn.pixels;
    charge(spent);
}

void draw_circle(float x, float y, float radius, int colour) {
    // The sign bit is tested rather than radius < 0, so -0.0 is refused as well.
    if (std::signbit(radius)) runtime_error("draw_circle", "radius %g is negative", static_cast<double>(radius));
    if (colour < -1) runtime_error("draw_circle", "colour %d is below -1", colour);
    const double rounded = std::nearbyint(static_cast<double>(radius));
    // The limit applies after rounding: 32767.4 passes as 32767, while 32767.5 becomes 32768 and
    // fails. The negated form also stops NaN before the cast to int below.
    if (!(rounded <= 32767.0)) runtime_error("draw_circle", "radius %g rounds above 32767", static_cast<double>(radius));
    const int16_t sx = screen_coordinate("draw_circle", x);
    const int16_t sy = screen_coordinate("draw_circle", y);
    Machine& m = machine();
    const uint8_t value = colour == default_colour ? 3 : pixel_value(colour);
    const int64_t steps = screen_draw_circle(m.screen, sx, sy, static_cast<int>(rounded), value);
    // The charge follows the steps the device reports, not the radius.
    charge(m.cost.circle_call + m.cost.circle_step * steps);
}
