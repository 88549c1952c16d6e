// SPDX-License-Identifier: MIT
#pragma once
// The program's icon: the show's own "v" (its 8x8 code page 437 font, drawn for
// vorlan) in the CGA's light cyan on a black tile with cut corners. It is drawn
// on a grid of icon_cells x icon_cells cells, each of the letter's glyph pixels
// 2 x 2 cells, so that at every size it is made of whole square blocks of pixels:
//
//      . # # # # # # # # # # # # # # .     .  clear: the cut corners
//      # # # # # # # # # # # # # # # #     #  the black tile
//      # # # # # # # # # # # # # # # #     v  the letter, its ink centred
//      # # v v v v # # # # v v v v # #
//      # # v v v v # # # # v v v v # #
//      # # v v v v # # # # v v v v # #
//      # # v v v v # # # # v v v v # #
//      # # v v v v # # # # v v v v # #
//      # # v v v v # # # # v v v v # #
//      # # # # v v v v v v v v # # # #
//      # # # # v v v v v v v v # # # #
//      # # # # # # v v v v # # # # # #
//      # # # # # # v v v v # # # # # #
//      # # # # # # # # # # # # # # # #
//      # # # # # # # # # # # # # # # #
//      . # # # # # # # # # # # # # # .
//
// The window sets it (presenters/window/window.cpp); tools/icons.cpp writes the
// installed PNGs and the SVG from the same drawing.
#include <cstdint>

constexpr int icon_cells = 16;  // a size is a whole multiple of it

// Draws the icon at size x size pixels into rgba: size * size * 4 bytes, rows top
// first, each pixel R, G, B, A (straight alpha). glyph: the show's 8x8 font (row 0
// on top, bit 7 the leftmost pixel); the font belongs to the devices, the program
// hands it over. False, drawing nothing, when size is not a positive multiple of
// icon_cells.
bool icon_draw(int size, const uint8_t* (*glyph)(uint8_t code), uint8_t* rgba);
