// SPDX-License-Identifier: MIT
#pragma once
// --look crt: the picture as a colour monitor of the period showed it: the beam
// drew 200 lines with dark gaps between them, the light came through an aperture
// grille of red, green and blue stripes, bright parts spread a little into their
// surroundings (bloom) and the phosphor glowed around them, and the tube's face
// was a 4:3 rectangle with rounded, darker corners. --look sharp stays the exact
// frame buffer. Plain functions of a picture: the recorder and the window's mask
// share them, so both show the same tube.
#include <cstdint>

#include "units/frame.h"

enum class Look { sharp, crt, crt_curved };

// The recordings' picture: 5 x 6 output pixels per CGA pixel, 1600 x 1200 (4:3).
constexpr int crt_out_width = screen_width * 5;
constexpr int crt_out_height = screen_height * 6;

// The frame through the tube into `out`: crt_out_width x crt_out_height pixels of
// 0x00RRGGBB, rows `stride` pixels apart. `curved`: the face bulges slightly (the
// picture's edges bend inwards). Uses a scratch area per thread, allocates nothing.
void crt_look_draw(const uint8_t* pixels, const Rgb colours[4], bool curved, uint32_t* out, int stride);

// The window's overlay: what the tube's face lets through at window pixel (x, y)
// of a w x h picture, as an ARGB multiplier (0xFFRRGGBB; white lets all through):
// scanlines (200 across h), the grille's stripes, the dark rounded corners.
uint32_t crt_mask_texel(int x, int y, int w, int h);
// The window's glow: how much of a blurred copy of the picture to add (0..255).
constexpr int crt_window_glow_alpha = 128;

// "sharp", "crt", "crt-curved" (the command line's names); anything else is sharp.
Look look_named(const char* name);
