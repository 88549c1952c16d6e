// SPDX-License-Identifier: MIT
#include "presenters/icon.h"

namespace {

constexpr uint8_t icon_letter = 'v';  // the name's first letter, as the program's name is written
constexpr int cells_per_glyph_pixel = 2;  // 8 glyph pixels span the whole grid
struct Rgba {
    uint8_t r, g, b, a;
};
constexpr Rgba clear{0, 0, 0, 0};
constexpr Rgba tile{0x00, 0x00, 0x00, 0xFF};    // the CGA's black
constexpr Rgba letter{0x55, 0xFF, 0xFF, 0xFF};  // the CGA's light cyan

bool glyph_pixel(const uint8_t* rows, int column, int row) { return (rows[row] >> (7 - column)) & 1; }

// The glyph's set pixels lie in columns left..right and rows top..bottom.
struct Ink {
    int left = 8, right = -1, top = 8, bottom = -1;
};
Ink ink_of(const uint8_t* rows) {
    Ink ink;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            if (glyph_pixel(rows, column, row)) {
                if (column < ink.left) ink.left = column;
                if (column > ink.right) ink.right = column;
                if (row < ink.top) ink.top = row;
                if (row > ink.bottom) ink.bottom = row;
            }
    return ink;
}

Rgba cell_colour(const uint8_t* rows, const Ink& ink, int x, int y) {
    const int last = icon_cells - 1;
    if ((x == 0 || x == last) && (y == 0 || y == last)) return clear;
    // The ink spans an even number of cells, so it centres on whole cells.
    const int left = (icon_cells - (ink.right - ink.left + 1) * cells_per_glyph_pixel) / 2;
    const int top = (icon_cells - (ink.bottom - ink.top + 1) * cells_per_glyph_pixel) / 2;
    if (x < left || y < top) return tile;
    const int column = ink.left + (x - left) / cells_per_glyph_pixel;
    const int row = ink.top + (y - top) / cells_per_glyph_pixel;
    if (column > ink.right || row > ink.bottom) return tile;
    return glyph_pixel(rows, column, row) ? letter : tile;
}

}  // namespace

bool icon_draw(int size, const uint8_t* (*glyph)(uint8_t code), uint8_t* rgba) {
    if (size <= 0 || size % icon_cells != 0) return false;
    const uint8_t* rows = glyph(icon_letter);
    const Ink ink = ink_of(rows);
    const int cell = size / icon_cells;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const Rgba colour = cell_colour(rows, ink, x / cell, y / cell);
            uint8_t* out = rgba + (int64_t{y} * size + x) * 4;
            out[0] = colour.r;
            out[1] = colour.g;
            out[2] = colour.b;
            out[3] = colour.a;
        }
    return true;
}
