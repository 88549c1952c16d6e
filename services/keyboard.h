#pragma once
// The keyboard buffer: 15 keys, oldest first. A key's value never matters to
// the show; every key counts. Keys arrive live (the window) or scripted
// (--keys: show times at which one key each is pressed).
#include <cstdint>
#include <vector>

#include "services/clock.h"

constexpr int keyboard_buffer_keys = 15;
constexpr int max_scripted_keys = 4096;

struct Keyboard {
    InputClocks pressed_at[keyboard_buffer_keys];  // ring of waiting keys
    int head;
    int count;
    InputClocks scripted[max_scripted_keys];  // sorted press times
    int scripted_count;
    int scripted_next;
    int64_t dropped;  // keys that found the buffer full
};

extern Keyboard keyboard;

void keyboard_reset();
// Scripted presses at these show times (input clocks), any order.
void keyboard_script(const std::vector<InputClocks>& times);
// Earliest scripted press still to come, or INT64_MAX.
InputClocks keyboard_next_scripted();
// The clock delivers the scripted presses that fell due by `now`.
void keyboard_deliver_scripted(InputClocks now);
// A key press at show time `at`; ignored when the buffer holds 15 keys.
void press_key(InputClocks at);
// Take the oldest waiting key: true if there was one. Never waits.
bool key_waiting();
