// SPDX-License-Identifier: MIT
#pragma once
// The window's keys: SDL's keys as the player's controls name them
// (player/controls.h says what each does), the volume's steps, and the typematic
// repeat of a held key. Every other key goes to the show's keyboard buffer,
// where any key ends the running timed scene.
#include <cstdint>

#include "player/controls.h"
#include "units/time.h"

// The player's Key for an SDL key (its symbol and scan code): the symbol decides
// for letters (as labelled on the user's layout), the scan code for the two keys
// right of 0 (where they are, whatever they print).
Key window_key(int32_t sym, int scancode);
// SDL's modifier state as the player's Modifier bits (a logo key counts as Ctrl).
uint8_t window_modifiers(uint16_t sdl_modifiers);


// The PC AT keyboard's default typematic: a held key repeats after 500 ms, then
// 10.9 times a second. Kept in show time, so a repeat lands where the period PC
// would have put it, whatever the host's pace.
constexpr InputClocks typematic_delay_clocks = timer_hz / 2;
constexpr double typematic_rate_hz = 10.9;

struct Typematic {
    bool held;              // a show key is down
    int key;                // its scan code: only the last key pressed repeats
    InputClocks first_due;  // show time of its first repeat
    int64_t repeats;        // repeats made so far
};

// The key went down at show time `at`: it repeats from at + 500 ms.
void typematic_press(Typematic& typematic, int key, InputClocks at);
// A key came up: repeating stops if it was the repeating one.
void typematic_release(Typematic& typematic, int key);
void typematic_stop(Typematic& typematic);
// The repeats due up to show time `now`, oldest first, each stamped at its own
// moment: at most `max` written to `at`, the rest skipped (the keyboard buffer
// would be full of them anyway). Returns how many were written.
int typematic_due(Typematic& typematic, InputClocks now, InputClocks* at, int max);
