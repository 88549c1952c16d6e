// SPDX-License-Identifier: MIT
#pragma once
// Which pixels of the picture must be drawn again. A frame marks the pixels that
// changed; they are widened by as far as the drawing carries a pixel's light
// (the linear filter's neighbour, the tube's glow); the marks become rectangles:
// a run of marked pixels in a row, the rows that have the same runs merged.
//
//   changed:  . . # . . . .     widened by 1:  . # # # . . .    rectangles:
//             . . . . . . .                    . # # # . . .      x 1..4, y 0..3
//             . . . . . . .                    . # # # . . .
#include <cstdint>

#include "presenters/window/window_layout.h"

constexpr int damage_words = (picture_width + 63) / 64;

struct Damage {
    uint64_t rows[picture_height][damage_words];  // bit x % 64 of word x / 64: pixel x is marked
    int first, last;  // rows that may hold marks; last < first: none
};

// --look crt's glow: the picture's linear light averaged over blocks of
// glow_block x glow_block pixels, spread by the shader's linear fetch.
constexpr int glow_block = 2;
constexpr int glow_width = picture_width / glow_block;
constexpr int glow_height = picture_height / glow_block;
// How far beyond its block a changed block's light reaches in --look crt, in CGA
// pixels: the linear fetch between block centres carries it from the centre of
// the block before to the centre of the block after, half a block each side.
constexpr int glow_reach = glow_block / 2;

struct DamageRect {
    int x0, y0, x1, y1;  // picture pixels, [x0, x1) x [y0, y1)
};

void damage_clear(Damage& d);
inline void damage_mark(Damage& d, int x, int y) {
    d.rows[y][x / 64] |= uint64_t{1} << (x % 64);
    if (y < d.first) d.first = y;
    if (y > d.last) d.last = y;
}
// `to`: every mark of `from` spread to the square `radius` pixels around it, within the picture.
void damage_widen(const Damage& from, int radius, Damage& to);
// The same with every mark first spread to its whole glow block.
void damage_widen_blocks(const Damage& from, int radius, Damage& to);
// Rectangles that cover the marks exactly; their count, or -1 when more than `capacity`.
int damage_rects(const Damage& d, DamageRect* out, int capacity);
