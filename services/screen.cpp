/*
 * Draws text, points, lines and circles as pixel values into one global byte grid, stored together
 * with the cursor, colours and viewport. Scene coordinates are rounded, cut to 16 bits, shifted by
 * the viewport origin and clipped, while text goes by character cell and ignores the viewport. The
 * graphics mode must be selected first, because a reset leaves a viewport of one pixel. Drawing
 * calls charge their cost even when nothing lands inside the viewport. Displayed colours are
 * worked out only on request, so a palette change leaves the stored pixels alone.
 */
#include "services/screen.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "services/costs.h"
#include "services/font.h"
#include "services/program.h"

Screen screen;

namespace {

constexpr int text_rows = 25;
constexpr int text_columns = 40;
constexpr int scrolling_rows = 24;  // text window: rows 1..24; row 25 never moves

// Pixel value drawn for a colour argument: low 8 bits, unsigned, clamped to 3.
inline uint8_t pixel_value(int colour) {
    // The mask comes before the clamp: 256 gives 0, 258 gives 2, and -1 becomes 255 and so 3.
    unsigned low = static_cast<unsigned>(colour) & 0xFFu;
    return static_cast<uint8_t>(low > 3 ? 3 : low);
}

inline bool inside_viewport(int x, int y) {
    return x >= screen.view_xmin && x <= screen.view_xmax && y >= screen.view_ymin && y <= screen.view_ymax;
}

// A coordinate plus the origin can leave the 16-bit range and then wraps: 32767 + 1 becomes
// -32768.
inline int16_t wrap16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

void draw_character(int row, int column, uint8_t code) {
    const uint8_t* bits = glyph(code);
    // Rows and columns count from 1: column 40 covers x 312 to 319. Column 41 must be wrapped by
    // the caller, or the writes would run past the pixel row.
    int x0 = 8 * (column - 1);
    int y0 = 8 * (row - 1);
    for (int dy = 0; dy < 8; ++dy) {
        uint8_t* line = &screen.pixels[y0 + dy][x0];
        // The top bit is the leftmost pixel. Clear bits write 0, so a character wipes whatever was
        // in its cell.
        for (int dx = 0; dx < 8; ++dx) line[dx] = (bits[dy] & (0x80 >> dx)) ? 3 : 0;
    }
    charge(cost.character);
}

void scroll_text_window() {
    // Source and target overlap, hence memmove. Pixel rows 8 to 191 move up to 0 to 183, then 184
    // to 191 are cleared; text row 25 is untouched.
    std::memmove(&screen.pixels[0][0], &screen.pixels[8][0], sizeof(screen.pixels[0]) * (8 * (scrolling_rows - 1)));
    std::memset(&screen.pixels[8 * (scrolling_rows - 1)][0], 0, sizeof(screen.pixels[0]) * 8);
    charge(cost.scroll);
}

void line_break() {
    screen.cursor_column = 1;
    // Rows 1 to 23 just step down. From row 24, and also from row 25, the window scrolls and the
    // cursor lands on row 24.
    if (screen.cursor_row <= scrolling_rows - 1) {
        ++screen.cursor_row;
    } else {
        scroll_text_window();
        screen.cursor_row = scrolling_rows;
    }
}

// Rounds n / d to the nearest integer, halves away from zero, exactly.
int64_t divide_round_away(int64_t n, int64_t d) {
    bool negative = (n < 0) != (d < 0);
    int64_t an = n < 0 ? -n : n;
    int64_t ad = d < 0 ? -d : d;
    // Doubling both parts adds the half without fractions: 7 / 2 gives (14 + 2) / 4 = 4, and -7 /
    // 2 gives -4.
    int64_t q = (2 * an + ad) / (2 * ad);
    return negative ? -q : q;
}

enum Outcode : unsigned { left = 1, right = 2, above = 4, below = 8 };

unsigned outcode(int64_t x, int64_t y) {
    unsigned code = 0;
    if (x < screen.view_xmin) code |= left;
    if (x > screen.view_xmax) code |= right;
    if (y < screen.view_ymin) code |= above;
    if (y > screen.view_ymax) code |= below;
    return code;
}

// Cohen-Sutherland against the viewport; false when nothing is left to draw.
bool clip_to_viewport(int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2) {
    for (;;) {
        unsigned c1 = outcode(x1, y1);
        unsigned c2 = outcode(x2, y2);
        if ((c1 | c2) == 0) return true;
        // A shared bit means both ends lie beyond the same edge, so no part of the line can be
        // inside.
        if (c1 & c2) return false;
        bool first = c1 != 0;
        // References for the end being moved, so the caller's values change; the other end is only
        // copied.
        int64_t& xa = first ? x1 : x2;
        int64_t& ya = first ? y1 : y2;
        int64_t xb = first ? x2 : x1;
        int64_t yb = first ? y2 : y1;
        unsigned code = first ? c1 : c2;
        if (code & (left | right)) {
            int64_t edge = (code & left) ? screen.view_xmin : screen.view_xmax;
            // The divisor cannot be zero, since the other end is not beyond this edge. From (-10,
            // 0) to (10, 10) with the left edge at 0, y becomes 0 + 100 / 20 = 5. It must be
            // computed before xa is overwritten.
            ya = ya + divide_round_away((yb - ya) * (edge - xa), xb - xa);
            xa = edge;
        } else {
            int64_t edge = (code & above) ? screen.view_ymin : screen.view_ymax;
            xa = xa + divide_round_away((xb - xa) * (edge - ya), yb - ya);
            ya = edge;
        }
    }
}

}  // namespace

Rgb rgbi_colour(int colour) {
    colour &= 15;
    auto level = [](bool on) { return static_cast<uint8_t>(on ? 0xAA : 0); };
    Rgb rgb{level(colour & 4), level(colour & 2), level(colour & 1)};
    if (colour & 8) {
        // Lifts 0xAA to 0xFF and 0 to 0x55, so colour 12 is FF, 55, 55 and no channel overflows.
        rgb.r += 0x55;
        rgb.g += 0x55;
        rgb.b += 0x55;
    } else if (colour == 6) {
        rgb.g = 0x55;  // brown: the monitor halves dark yellow's green
    }
    return rgb;
}

void displayed_colours(Rgb out[4]) {
    // Pixel values 1..3 show green/red/brown (palette 0) or cyan/magenta/grey (palette 1).
    static constexpr int palette_colours[2][3] = {{2, 4, 6}, {3, 5, 7}};
    // Outside the graphics mode all four entries come out black, whatever the pixels hold.
    out[0] = rgbi_colour(screen.graphics_mode ? screen.background : 0);
    for (int v = 1; v <= 3; ++v) {
        int colour = palette_colours[screen.palette][v - 1] + (screen.bright ? 8 : 0);
        out[v] = screen.graphics_mode ? rgbi_colour(colour) : Rgb{0, 0, 0};
    }
}

void screen_reset() {
    std::memset(&screen, 0, sizeof screen);
    screen.cursor_row = 1;
    screen.cursor_column = 1;
}

int16_t screen_coordinate(const char* service, float value) {
    double rounded = std::nearbyint(static_cast<double>(value));  // halves to even
    // The negated test also stops NaN, and the bounds keep the cast to 32 bits defined. After that
    // only the low 16 bits count, so 65536 turns into 0.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        runtime_error(service, "coordinate %g is beyond the 32-bit range", static_cast<double>(value));
    return wrap16(static_cast<int32_t>(rounded));
}

void set_screen_mode(int mode) {
    if (mode != 1) runtime_error("set_screen_mode", "mode %d is not available (only 1, 320x200 in four colours)", mode);
    charge(cost.set_screen_mode);
    // Placed after the charge, so a repeated request still costs time but keeps the picture,
    // cursor and viewport.
    if (screen.graphics_mode) return;  // already selected: nothing at all changes
    std::memset(screen.pixels, 0, sizeof screen.pixels);
    screen.graphics_mode = true;
    screen.background = 0;
    screen.bright = true;
    screen.palette = 1;
    screen.cursor_row = 1;
    screen.cursor_column = 1;
    screen.view_xmin = 0;
    screen.view_ymin = 0;
    screen.view_xmax = screen_width - 1;
    screen.view_ymax = screen_height - 1;
    screen.origin_x = 0;
    screen.origin_y = 0;
    screen.viewport_set = false;
}

void set_colors(int background, int palette, int third) {
    const int values[3] = {background, palette, third};
    for (int value : values)
        if (value != not_given && (value < 0 || value > 255))
            runtime_error("set_colors", "value %d is out of range 0..255", value);
    // When both are given, `third` overrides `palette`, and only the lowest bit counts: 2 selects
    // palette 0.
    if (third != not_given)
        screen.palette = third & 1;
    else if (palette != not_given)
        screen.palette = palette & 1;
    if (background != not_given) {
        screen.background = background & 15;
        // Brightness follows the background: 8 to 15 turn it on, 0 to 7 turn it off. Setting
        // background 0 after a mode change therefore darkens the palette colours.
        screen.bright = (background & 8) != 0;
    }
    charge(cost.set_colors);
}

void move_cursor(int row, int column) {
    if (row < 1 || row > text_rows) runtime_error("move_cursor", "row %d is out of range 1..25", row);
    if (column < 1 || column > text_columns) runtime_error("move_cursor", "column %d is out of range 1..40", column);
    screen.cursor_row = row;
    screen.cursor_column = column;
    charge(cost.move_cursor);
}

void print_line(std::string_view text) {
    int length = static_cast<int>(text.size());
    // Text that does not fit in the rest of a started row moves to the next one whole: at column
    // 30, 11 characters stay and 12 move. From column 1 longer text wraps at column 40 instead.
    if (screen.cursor_column > 1 && length > text_columns + 1 - screen.cursor_column) line_break();
    for (char byte : text) {
        // Wrapping waits for the next character, so a text of exactly 40 gets only the closing
        // line break and leaves no empty row.
        if (screen.cursor_column == text_columns + 1) line_break();
        draw_character(screen.cursor_row, screen.cursor_column, static_cast<uint8_t>(byte));
        ++screen.cursor_column;
    }
    line_break();
    charge(cost.print_call);
}

void clear_screen() {
    // With a viewport set, only its inside is cleared and the text cursor stays where it was.
    if (screen.viewport_set) {
        for (int y = screen.view_ymin; y <= screen.view_ymax; ++y)
            std::memset(&screen.pixels[y][screen.view_xmin], 0, screen.view_xmax - screen.view_xmin + 1);
    } else {
        std::memset(screen.pixels, 0, sizeof screen.pixels);
        screen.cursor_row = 1;
        screen.cursor_column = 1;
    }
    charge(cost.clear_screen);
}

void set_viewport(int x1, int y1, int x2, int y2, int fill, int border) {
    auto on_screen = [](int x, int y) { return x >= 0 && x < screen_width && y >= 0 && y < screen_height; };
    if (!on_screen(x1, y1)) runtime_error("set_viewport", "corner (%d, %d) is off the screen", x1, y1);
    if (!on_screen(x2, y2)) runtime_error("set_viewport", "corner (%d, %d) is off the screen", x2, y2);
    if (x1 == x2 || y1 == y2)
        runtime_error("set_viewport", "corners (%d, %d) and (%d, %d) must differ in x and in y", x1, y1, x2, y2);
    // The corners may come in either order; everything below relies on the sorted, inclusive
    // bounds.
    int xmin = x1 < x2 ? x1 : x2, xmax = x1 < x2 ? x2 : x1;
    int ymin = y1 < y2 ? y1 : y2, ymax = y1 < y2 ? y2 : y1;
    screen.view_xmin = static_cast<int16_t>(xmin);
    screen.view_ymin = static_cast<int16_t>(ymin);
    screen.view_xmax = static_cast<int16_t>(xmax);
    screen.view_ymax = static_cast<int16_t>(ymax);
    screen.origin_x = static_cast<int16_t>(xmin);
    screen.origin_y = static_cast<int16_t>(ymin);
    screen.viewport_set = true;
    if (fill != not_given)
        for (int y = ymin; y <= ymax; ++y) std::memset(&screen.pixels[y][xmin], pixel_value(fill), xmax - xmin + 1);
    if (border != not_given) {
        uint8_t value = pixel_value(border);
        auto set = [value](int x, int y) {
            // The border lies one pixel outside the viewport, so any side that falls off the
            // screen must be skipped.
            if (x >= 0 && x < screen_width && y >= 0 && y < screen_height) screen.pixels[y][x] = value;
        };
        for (int x = xmin - 1; x <= xmax + 1; ++x) set(x, ymax + 1);  // bottom
        for (int x = xmin - 1; x <= xmax + 1; ++x) set(x, ymin - 1);  // top
        for (int y = ymin - 1; y <= ymax + 1; ++y) set(xmax + 1, y);  // right
        for (int y = ymin - 1; y <= ymax + 1; ++y) set(xmin - 1, y);  // left
    }
    charge(cost.set_viewport);
}

void plot(float x, float y, int colour) {
    int sx = wrap16(screen_coordinate("plot", x) + screen.origin_x);
    int sy = wrap16(screen_coordinate("plot", y) + screen.origin_y);
    if (inside_viewport(sx, sy)) screen.pixels[sy][sx] = pixel_value(colour);
    charge(cost.plot);
}

void draw_line(float fx1, float fy1, float fx2, float fy2, int colour) {
    int64_t x1 = wrap16(screen_coordinate("draw_line", fx1) + screen.origin_x);
    int64_t y1 = wrap16(screen_coordinate("draw_line", fy1) + screen.origin_y);
    int64_t x2 = wrap16(screen_coordinate("draw_line", fx2) + screen.origin_x);
    int64_t y2 = wrap16(screen_coordinate("draw_line", fy2) + screen.origin_y);
    // The call cost is charged even if clipping leaves nothing to draw.
    FineClocks spent = cost.line_call;
    if (clip_to_viewport(x1, y1, x2, y2)) {
        uint8_t value = colour == default_colour ? 3 : pixel_value(colour);
        // Drawing left to right keeps dx from being negative, so only dy needs a sign. The slope
        // comes from the clipped, rounded ends.
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        int64_t dx = x2 - x1;
        int64_t dy = y2 - y1;
        int64_t s = dy < 0 ? -1 : 1;
        int64_t ady = dy < 0 ? -dy : dy;
        if (ady == 0) {
            std::memset(&screen.pixels[y1][x1], value, static_cast<size_t>(dx + 1));
            // Charged by groups of four pixels, rounded up: 4 pixels (dx 3) cost one unit, 5
            // pixels cost two.
            spent += cost.line_byte * ((dx + 4) / 4);
        } else if (ady < dx) {
            // The line steps to the next row once the exact line is a quarter pixel past it.
            for (int64_t j = 0; j <= dx; ++j) screen.pixels[y1 + s * ((4 * j * ady + 3 * dx) / (4 * dx))][x1 + j] = value;
            spent += cost.line_pixel * (dx + 1);
        } else {
            // Here ady is at least 1, so the division is defined. With dx 1 and ady 4, row j = 1
            // gives (4 + 12) / 16 = 1, a quarter pixel past; a 45-degree line gives exactly j.
            for (int64_t j = 0; j <= ady; ++j)
                screen.pixels[y1 + s * j][x1 + (dx == 0 ? 0 : (4 * j * dx + 3 * ady) / (4 * ady))] = value;
            spent += cost.line_pixel * (ady + 1);
        }
    }
    charge(spent);
}

void draw_circle(float fx, float fy, float radius, int colour) {
    // Testing the sign bit rather than comparing with 0 refuses -0.0 as well.
    if (std::signbit(radius)) runtime_error("draw_circle", "radius %g is negative", static_cast<double>(radius));
    if (colour < -1) runtime_error("draw_circle", "colour %d is below -1", colour);
    double rounded = std::nearbyint(static_cast<double>(radius));
    if (!(rounded <= 32767.0)) runtime_error("draw_circle", "radius %g rounds above 32767", static_cast<double>(radius));
    int xc = wrap16(screen_coordinate("draw_circle", fx) + screen.origin_x);
    int yc = wrap16(screen_coordinate("draw_circle", fy) + screen.origin_y);
    uint8_t value = colour == default_colour ? 3 : pixel_value(colour);
    // Scales vertical distances by 213/256 and rounds to nearest: 100 becomes 21428 / 256 = 83.
    // The argument is never negative here.
    auto aspect = [](int v) { return (213 * v + 128) / 256; };  // 320x200 pixels are taller than wide
    auto set = [value](int x, int y) {
        if (inside_viewport(x, y)) screen.pixels[y][x] = value;
    };
    int r = static_cast<int>(rounded);
    // Walks one eighth of the circle, u rising from 0 and w falling from r, and mirrors each point
    // eight ways. The sign of d decides whether w shrinks; radius 2 visits (0, 2), (1, 2) and (2,
    // 1).
    int u = 0, w = r, d = 1 - r;
    int64_t steps = 0;
    for (;;) {
        int au = aspect(u), aw = aspect(w);
        set(xc + w, yc + au);
        set(xc - w, yc + au);
        set(xc + w, yc - au);
        set(xc - w, yc - au);
        set(xc + u, yc + aw);
        set(xc - u, yc + aw);
        set(xc + u, yc - aw);
        set(xc - u, yc - aw);
        ++steps;
        // Tested after plotting, so radius 0 still sets the centre and counts one step.
        if (u >= w) break;
        if (d >= 0) {
            d += 2 * (u - w) + 5;
            --w;
        } else {
            d += 2 * u + 3;
        }
        ++u;
    }
    // Steps count whether or not their points were inside the viewport.
    charge(cost.circle_call + cost.circle_step * steps);
}
