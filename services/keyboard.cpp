/*
 * Keeps waiting key presses in a fixed ring and, beside it, a sorted list of scripted press times.
 * A scripted time becomes an ordinary press once delivery is called with a clock value at or past
 * it; from then on it is taken from the same ring as a live one.
 */
#include "services/keyboard.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "services/trace.h"

Keyboard keyboard;

void keyboard_reset() { std::memset(&keyboard, 0, sizeof keyboard); }

void keyboard_script(const std::vector<InputClocks>& times) {
    keyboard.scripted_count = static_cast<int>(std::min<size_t>(times.size(), max_scripted_keys));
    std::copy(times.begin(), times.begin() + keyboard.scripted_count, keyboard.scripted);
    // Both the delivery loop and the next-press query look only at the front entry, so the list
    // must be sorted.
    std::sort(keyboard.scripted, keyboard.scripted + keyboard.scripted_count);
    keyboard.scripted_next = 0;
}

InputClocks keyboard_next_scripted() {
    return keyboard.scripted_next < keyboard.scripted_count ? keyboard.scripted[keyboard.scripted_next] : INT64_MAX;
}

void keyboard_deliver_scripted(InputClocks now) {
    while (keyboard.scripted_next < keyboard.scripted_count && keyboard.scripted[keyboard.scripted_next] <= now)
        press_key(keyboard.scripted[keyboard.scripted_next++]);
}

void press_key(InputClocks at) {
    if (keyboard.count == keyboard_buffer_keys) {
        ++keyboard.dropped;  // the PC beeps and forgets it
        return;
    }
    // The free slot follows the waiting keys: head 13 with 4 waiting gives 17 % 15 = slot 2.
    keyboard.pressed_at[(keyboard.head + keyboard.count) % keyboard_buffer_keys] = at;
    ++keyboard.count;
}

bool key_waiting() {
    if (keyboard.count == 0) return false;
    keyboard.head = (keyboard.head + 1) % keyboard_buffer_keys;
    --keyboard.count;
    trace_key(show_now());
    return true;
}
