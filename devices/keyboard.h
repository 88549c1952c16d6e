// SPDX-License-Identifier: MIT
#pragma once
// The BIOS keyboard buffer: 15 keys, oldest first. A key's value never matters
// to the show; every key counts. Who pressed it (a window, a script) and when is
// the machine's business.
#include "units/frame.h"
#include "units/time.h"

struct Keyboard {
    InputClocks pressed_at[keyboard_buffer_keys];  // ring of waiting keys, show time of each press
    int head;
    int count;
};

// A key press; false (the PC beeps and forgets it) when the buffer holds 15 keys.
bool keyboard_press(Keyboard& keyboard, InputClocks at);
// Takes the oldest waiting key: true if there was one. Never waits.
bool keyboard_take(Keyboard& keyboard);
