// SPDX-License-Identifier: MIT
#pragma once
// The cost table: what each thing the show does takes on the emulated PC, in
// timer input clocks (1 193 182 per second). It is a model, not a measurement of
// one machine: the figures keep the proportions of the period PC (a character
// cell costs more than a pixel, a byte-wide horizontal run less than a sloped
// line) and are chosen so the show paces as it should: the whole `vorlan` show
// lasts about five minutes, every animation long enough to be followed by eye
// (see `vorlan --headless`). `--speed FACTOR` divides every figure.
#include <cstdio>

#include "units/time.h"

#define VORLAN_COSTS(X)                                                                        \
    X(loop_pass, 0.8, "one pass of a counted loop: add the step, round, compare")             \
    X(math_function, 1.2, "a sine, cosine, tangent or square root on the coprocessor")        \
    X(power, 2.4, "power(base, exponent): a logarithm and an exponential")                    \
    X(round_int, 0.4, "round to a 16-bit integer")                                            \
    X(random_unit, 1.0, "one step of the random generator")                                   \
    X(plot, 6.0, "plot: convert, clip and set one pixel")                                     \
    X(line_call, 24.0, "draw_line: convert and clip the end points, set up the raster")       \
    X(line_pixel, 2.0, "draw_line: one pixel of a sloped or vertical line")                   \
    X(line_byte, 0.05, "draw_line: four pixels of a horizontal run, set a byte at a time")    \
    X(circle_call, 30.0, "draw_circle: convert, set up the midpoint loop")                    \
    X(circle_step, 48.0, "draw_circle: one midpoint step, eight points")                       \
    X(print_call, 20.0, "print_line: the call and its final line break")                      \
    X(character, 30.0, "print_line: draw one 8x8 character cell")                             \
    X(scroll, 400.0, "scroll text rows 1 to 24 up by one row")                                \
    X(move_cursor, 8.0, "move_cursor")                                                        \
    X(set_colors, 8.0, "set_colors: write the colour-select register")                        \
    X(clear_screen, 800.0, "clear_screen: the whole screen or the viewport")                  \
    X(set_viewport, 200.0, "set_viewport with its border")                                    \
    X(set_screen_mode, 1000.0, "set_screen_mode")                                             \
    X(sound_call, 40.0, "sound_tone or play_music: the call and queueing one entry")          \
    X(music_character, 4.0, "play_music: parse one character of the macro text")              \
    X(key_test, 10.0, "scene_done: compare and ask the keyboard buffer")

struct Costs {
#define VORLAN_COST_FIELD(name, clocks, why) FineClocks name;
    VORLAN_COSTS(VORLAN_COST_FIELD)
#undef VORLAN_COST_FIELD
};

// The table scaled by a speed factor (> 0; 1 is the period PC), in 1/65536 input clocks.
Costs costs_at_speed(double factor);
void costs_print(FILE* out);

