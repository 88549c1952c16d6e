// SPDX-License-Identifier: MIT
#include "devices/keyboard.h"

// A ring of presses: a new one goes in at head + count, a take moves head on, and both wrap at
// keyboard_buffer_keys.
bool keyboard_press(Keyboard& keyboard, InputClocks at) {
    if (keyboard.count == keyboard_buffer_keys) return false;
    keyboard.pressed_at[(keyboard.head + keyboard.count) % keyboard_buffer_keys] = at;
    ++keyboard.count;
    return true;
}

bool keyboard_take(Keyboard& keyboard) {
    if (keyboard.count == 0) return false;
    keyboard.head = (keyboard.head + 1) % keyboard_buffer_keys;
    --keyboard.count;
    return true;
}
