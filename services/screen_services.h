// SPDX-License-Identifier: MIT
#pragma once
// What the show calls to draw: each service checks its arguments (a value out
// of range ends the show with a run-time error report), has the screen device
// do the work and charges what it costs on the period PC.
#include <climits>
#include <cstdint>
#include <string_view>

#include "devices/screen.h"

constexpr int not_given = INT32_MIN;

void set_screen_mode(int mode);
void set_colors(int background, int palette = not_given, int third = not_given);
void move_cursor(int row, int column);
void print_line(std::string_view text);  // code page 437 bytes
void clear_screen();
// Corners in screen pixels; fill and border are pixel values, or not_given.
void set_viewport(int x1, int y1, int x2, int y2, int fill, int border);
void plot(float x, float y, int colour);
void draw_line(float x1, float y1, float x2, float y2, int colour);
void draw_circle(float x, float y, float radius, int colour);

// 16-bit screen coordinate of a single-precision scene coordinate (before the origin).
int16_t screen_coordinate(const char* service, float value);
