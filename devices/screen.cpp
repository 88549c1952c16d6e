// SPDX-License-Identifier: MIT
#include "devices/screen.h"

#include <array>
#include <cstring>
#include <utility>

#include "devices/font.h"

namespace {

// Holds the picture as one byte per pixel and draws text, viewports, points, lines and circles
// into it. Points, lines and circles add the viewport's origin, wrap the sum to 16 bits and clip
// to the viewport; text goes by cursor cell and ignores the viewport. displayed_colours turns
// pixel values into RGB when asked, so a colour change leaves the pixels alone. After
// screen_reset, screen_select_graphics has to come before drawing, because the zeroed viewport
// covers only pixel 0,0.
constexpr int scrolling_rows = 24;  // text window: rows 1..24; row 25 never moves

// The eight pixel values of every glyph row byte (bit 7 leftmost): text is value 3 on 0.
constexpr std::array<std::array<uint8_t, 8>, 256> glyph_row_pixels = [] {
    // Byte 0xA0 becomes 3, 0, 3 and five zeros, so a glyph row is drawn with one 8-byte copy.
    std::array<std::array<uint8_t, 8>, 256> rows{};
    for (int bits = 0; bits < 256; ++bits)
        for (int dx = 0; dx < 8; ++dx) rows[bits][dx] = (bits & (0x80 >> dx)) ? 3 : 0;
    return rows;
}();

inline bool inside_viewport(const Screen& screen, int x, int y) {
    return x >= screen.view_xmin && x <= screen.view_xmax && y >= screen.view_ymin && y <= screen.view_ymax;
}

// 32767 + 1 becomes -32768, so a coordinate too far right or down comes back beyond the left or
// top edge.
inline int16_t wrap16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

// Moves text rows 2 to 24 up by one and blanks row 24. The two areas overlap, hence memmove.
void scroll_text_window(Screen& screen) {
    std::memmove(&screen.pixels[0][0], &screen.pixels[8][0], sizeof(screen.pixels[0]) * (8 * (scrolling_rows - 1)));
    std::memset(&screen.pixels[8 * (scrolling_rows - 1)][0], 0, sizeof(screen.pixels[0]) * 8);
}

// Rounds n / d to the nearest integer, halves away from zero, exactly.
int64_t divide_round_away(int64_t n, int64_t d) {
    // Working on magnitudes makes both signs round alike: 5 / 2 gives (10 + 2) / 4 = 3, and -5 / 2
    // gives -3. d must not be zero.
    const bool negative = (n < 0) != (d < 0);
    const int64_t an = n < 0 ? -n : n;
    const int64_t ad = d < 0 ? -d : d;
    const int64_t q = (2 * an + ad) / (2 * ad);
    return negative ? -q : q;
}

// One bit per side, so a point beyond a corner has two: left and above give 5.
enum Outcode : unsigned { left = 1, right = 2, above = 4, below = 8 };

unsigned outcode(const Screen& screen, int64_t x, int64_t y) {
    unsigned code = 0;
    if (x < screen.view_xmin) code |= left;
    if (x > screen.view_xmax) code |= right;
    if (y < screen.view_ymin) code |= above;
    if (y > screen.view_ymax) code |= below;
    return code;
}

// Cohen-Sutherland against the viewport; false when nothing is left to draw.
bool clip_to_viewport(const Screen& screen, int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2) {
    // Each pass moves one outside end onto one edge, then both ends are classified again, since
    // the moved end may still be outside another side.
    for (;;) {
        const unsigned c1 = outcode(screen, x1, y1);
        const unsigned c2 = outcode(screen, x2, y2);
        if ((c1 | c2) == 0) return true;
        // Both ends lie beyond the same side, so no part of the line can be inside.
        if (c1 & c2) return false;
        const bool first = c1 != 0;
        int64_t& xa = first ? x1 : x2;
        int64_t& ya = first ? y1 : y2;
        const int64_t xb = first ? x2 : x1;
        const int64_t yb = first ? y2 : y1;
        const unsigned code = first ? c1 : c2;
        if (code & (left | right)) {
            const int64_t edge = (code & left) ? screen.view_xmin : screen.view_xmax;
            // The other end is not beyond this side, so xb - xa is not zero. ya comes first
            // because it needs the old xa: from (-10, 0) to (10, 10) with the edge at 0, ya
            // becomes 100 / 20 = 5.
            ya = ya + divide_round_away((yb - ya) * (edge - xa), xb - xa);
            xa = edge;
        } else {
            const int64_t edge = (code & above) ? screen.view_ymin : screen.view_ymax;
            xa = xa + divide_round_away((xb - xa) * (edge - ya), yb - ya);
            ya = edge;
        }
    }
}

}  // namespace

// Only the low byte counts, and anything above 3 becomes 3: 256 gives 0, while 7 and -1 give 3.
uint8_t pixel_value(int colour) {
    const unsigned low = static_cast<unsigned>(colour) & 0xFFu;
    return static_cast<uint8_t>(low > 3 ? 3 : low);
}

// Bits 4, 2 and 1 switch on red, green and blue at 0xAA; bit 8 adds 0x55 to all three, which
// reaches 0xFF at most and cannot overflow.
Rgb rgbi_colour(int colour) {
    colour &= 15;
    auto level = [](int on) { return static_cast<uint8_t>(on ? 0xAA : 0); };
    Rgb rgb{level(colour & 4), level(colour & 2), level(colour & 1)};
    if (colour & 8) {
        rgb.r = static_cast<uint8_t>(rgb.r + 0x55);
        rgb.g = static_cast<uint8_t>(rgb.g + 0x55);
        rgb.b = static_cast<uint8_t>(rgb.b + 0x55);
    } else if (colour == 6) {
        rgb.g = 0x55;  // brown: the monitor halves dark yellow's green
    }
    return rgb;
}

// Outside graphics mode all four colours are black, whatever the pixels hold.
void displayed_colours(const Screen& screen, Rgb out[4]) {
    // Pixel values 1..3 show green/red/brown (palette 0) or cyan/magenta/grey (palette 1).
    static constexpr int palette_colours[2][3] = {{2, 4, 6}, {3, 5, 7}};
    out[0] = rgbi_colour(screen.graphics_mode ? screen.background : 0);
    for (int v = 1; v <= 3; ++v) {
        const int colour = palette_colours[screen.palette][v - 1] + (screen.bright ? 8 : 0);
        out[v] = screen.graphics_mode ? rgbi_colour(colour) : Rgb{0, 0, 0};
    }
}

// The cursor counts from 1; left at zero it would put a character 8 pixels before the screen's
// start.
void screen_reset(Screen& screen) {
    std::memset(&screen, 0, sizeof screen);
    screen.cursor_row = 1;
    screen.cursor_column = 1;
}

// When graphics mode is already on, this returns false and keeps the picture, colours, cursor and
// viewport.
bool screen_select_graphics(Screen& screen) {
    if (screen.graphics_mode) return false;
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
    // The limits above still clip drawing, but screen_clear now wipes the whole screen and homes
    // the cursor.
    screen.viewport_set = false;
    return true;
}

// A negative argument leaves its setting alone. The background's bit 8 also sets the palette's
// brightness: background 1 dims colours 1 to 3, background 9 brightens them.
void screen_set_colors(Screen& screen, int background, int palette) {
    if (palette >= 0) screen.palette = static_cast<uint8_t>(palette & 1);
    if (background >= 0) {
        screen.background = static_cast<uint8_t>(background & 15);
        screen.bright = (background & 8) != 0;
    }
}

// The cursor must be on a screen cell. The column moves on without wrapping; screen_line_break
// brings it back to 1.
void screen_draw_character(Screen& screen, uint8_t code) {
    const uint8_t* bits = glyph(code);
    const int x0 = 8 * (screen.cursor_column - 1);
    const int y0 = 8 * (screen.cursor_row - 1);
    for (int dy = 0; dy < 8; ++dy) std::memcpy(&screen.pixels[y0 + dy][x0], glyph_row_pixels[bits[dy]].data(), 8);
    ++screen.cursor_column;
}

// Returns true when the text scrolled. The cursor then stays on row 24, even if it came from row
// 25.
bool screen_line_break(Screen& screen) {
    screen.cursor_column = 1;
    if (screen.cursor_row <= scrolling_rows - 1) {
        ++screen.cursor_row;
        return false;
    }
    scroll_text_window(screen);
    screen.cursor_row = scrolling_rows;
    return true;
}

// With a viewport set, only its rectangle is cleared and the cursor stays where it is.
void screen_clear(Screen& screen) {
    if (screen.viewport_set) {
        for (int y = screen.view_ymin; y <= screen.view_ymax; ++y)
            std::memset(&screen.pixels[y][screen.view_xmin], 0,
                        static_cast<size_t>(screen.view_xmax - screen.view_xmin + 1));
    } else {
        std::memset(screen.pixels, 0, sizeof screen.pixels);
        screen.cursor_row = 1;
        screen.cursor_column = 1;
    }
}

// A negative fill or border means none. The limits are inclusive, and a filled rectangle must lie
// on the screen.
void screen_set_viewport(Screen& screen, ViewportRect rect, int fill, int border) {
    screen.view_xmin = rect.x1;
    screen.view_ymin = rect.y1;
    screen.view_xmax = rect.x2;
    screen.view_ymax = rect.y2;
    screen.origin_x = rect.x1;
    screen.origin_y = rect.y1;
    screen.viewport_set = true;
    if (fill >= 0)
        for (int y = rect.y1; y <= rect.y2; ++y)
            std::memset(&screen.pixels[y][rect.x1], fill, static_cast<size_t>(rect.x2 - rect.x1 + 1));
    if (border >= 0) {
        const uint8_t value = static_cast<uint8_t>(border);
        // The border runs one pixel outside the rectangle, so beside a screen edge part of it
        // falls off and is dropped here.
        auto set = [&screen, value](int x, int y) {
            if (x >= 0 && x < screen_width && y >= 0 && y < screen_height) screen.pixels[y][x] = value;
        };
        for (int x = rect.x1 - 1; x <= rect.x2 + 1; ++x) set(x, rect.y2 + 1);  // bottom
        for (int x = rect.x1 - 1; x <= rect.x2 + 1; ++x) set(x, rect.y1 - 1);  // top
        for (int y = rect.y1 - 1; y <= rect.y2 + 1; ++y) set(rect.x2 + 1, y);  // right
        for (int y = rect.y1 - 1; y <= rect.y2 + 1; ++y) set(rect.x1 - 1, y);  // left
    }
}

void screen_plot(Screen& screen, int16_t x, int16_t y, uint8_t value) {
    const int sx = wrap16(x + screen.origin_x);
    const int sy = wrap16(y + screen.origin_y);
    if (inside_viewport(screen, sx, sy)) screen.pixels[sy][sx] = value;
}

// Returns the number of pixels written, 0 if the line misses the viewport; the flag is true only
// for a horizontal run.
LineDrawn screen_draw_line(Screen& screen, int16_t fx1, int16_t fy1, int16_t fx2, int16_t fy2, uint8_t value) {
    int64_t x1 = wrap16(fx1 + screen.origin_x);
    int64_t y1 = wrap16(fy1 + screen.origin_y);
    int64_t x2 = wrap16(fx2 + screen.origin_x);
    int64_t y2 = wrap16(fy2 + screen.origin_y);
    if (!clip_to_viewport(screen, x1, y1, x2, y2)) return LineDrawn{0, false};
    // Going left to right keeps dx from being negative, so only y needs a direction, s.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int64_t dx = x2 - x1;
    const int64_t dy = y2 - y1;
    const int64_t s = dy < 0 ? -1 : 1;
    const int64_t ady = dy < 0 ? -dy : dy;
    // Also takes a single point, so ady is not zero in the divisions below.
    if (ady == 0) {
        std::memset(&screen.pixels[y1][x1], value, static_cast<size_t>(dx + 1));
        return LineDrawn{dx + 1, true};
    }
    // With dx 4 and ady 1, j = 0 gives 12 / 16 = 0 and j = 1 gives 16 / 16 = 1: the row changes at
    // the second pixel.
    if (ady < dx) {
        // The line steps to the next row once the exact line is a quarter pixel past it.
        for (int64_t j = 0; j <= dx; ++j) screen.pixels[y1 + s * ((4 * j * ady + 3 * dx) / (4 * dx))][x1 + j] = value;
        return LineDrawn{dx + 1, false};
    }
    // Steep lines write one pixel per row. At 45 degrees the column offset is exactly j.
    for (int64_t j = 0; j <= ady; ++j)
        screen.pixels[y1 + s * j][x1 + (dx == 0 ? 0 : (4 * j * dx + 3 * ady) / (4 * ady))] = value;
    return LineDrawn{ady + 1, false};
}

// Midpoint circle: one eighth is computed and mirrored into eight points. The result counts steps,
// not pixels, and clipping does not lower it.
int64_t screen_draw_circle(Screen& screen, int16_t x, int16_t y, int r, uint8_t value) {
    const int xc = wrap16(x + screen.origin_x);
    const int yc = wrap16(y + screen.origin_y);
    // Only vertical offsets are scaled, so r is the horizontal radius: 60 across gives (12780 +
    // 128) / 256 = 50 down.
    auto aspect = [](int v) { return (213 * v + 128) / 256; };  // 320x200 pixels are taller than wide
    auto set = [&screen, value](int px, int py) {
        if (inside_viewport(screen, px, py)) screen.pixels[py][px] = value;
    };
    int u = 0, w = r, d = 1 - r;
    int64_t steps = 0;
    for (;;) {
        const int au = aspect(u), aw = aspect(w);
        set(xc + w, yc + au);
        set(xc - w, yc + au);
        set(xc + w, yc - au);
        set(xc - w, yc - au);
        set(xc + u, yc + aw);
        set(xc - u, yc + aw);
        set(xc + u, yc - aw);
        set(xc - u, yc - aw);
        ++steps;
        // Tested after drawing, so radius 0 still sets its centre and returns 1.
        if (u >= w) break;
        if (d >= 0) {
            // Both updates of d need u and w before they move. For r = 3, d goes -2, 1, 2 while
            // (u, w) goes (0, 3), (1, 3), (2, 2), and the result is 3.
            d += 2 * (u - w) + 5;
            --w;
        } else {
            d += 2 * u + 3;
        }
        ++u;
    }
    return steps;
}
