// SPDX-License-Identifier: MIT
#pragma once
// The 8x8 character set of code page 437, drawn for this program.
#include <cstdint>

// Row 0 is the top row; bit 7 of each byte is the leftmost pixel.
const uint8_t* glyph(uint8_t code);
