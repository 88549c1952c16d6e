// SPDX-License-Identifier: MIT
#include "presenters/window/window_keys.h"

#include <SDL_keyboard.h>


namespace {

// Repeat k after the first, in input clocks: whole periods of 1/10.9 s from the
// first repeat, so the rounding of one never shifts the next.
InputClocks repeat_offset(int64_t k) { return k * timer_hz * 10 / 109; }

}  // namespace

// The symbol is tried first, so a key's position counts only when its symbol matches no case.
// Shift, Ctrl, the locks and their like get a value of their own, which tells them apart from
// other.
Key window_key(int32_t sym, int scancode) {
    switch (sym) {
        case SDLK_LEFT: return Key::left;
        case SDLK_RIGHT: return Key::right;
        case SDLK_UP: return Key::up;
        case SDLK_DOWN: return Key::down;
        case SDLK_PAGEUP: return Key::page_up;
        case SDLK_PAGEDOWN: return Key::page_down;
        case SDLK_HOME: return Key::home;
        case SDLK_END: return Key::end;
        case SDLK_COMMA: return Key::comma;
        case SDLK_PERIOD: return Key::period;
        case SDLK_F1: return Key::f1;
        case SDLK_F11: return Key::f11;
        case SDLK_F12: return Key::f12;
        case SDLK_PAUSE: return Key::pause;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::enter;
        case SDLK_m: return Key::letter_m;
        case SDLK_p: return Key::letter_p;
        case SDLK_q: return Key::letter_q;
        case SDLK_TAB: return Key::tab;
        case SDLK_KP_MINUS: return Key::minus;
        case SDLK_KP_PLUS: return Key::plus;
        case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
        case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE:
        case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
            return Key::modifier;
        default: break;
    }
    // On a German layout the key right of 0 prints ß, which no case above takes, so its place
    // makes it minus.
    if (scancode == SDL_SCANCODE_MINUS) return Key::minus;
    if (scancode == SDL_SCANCODE_EQUALS) return Key::equals;
    return Key::other;
}

// Left and right keys count alike, several bits may be set at once, and the lock keys add none.
uint8_t window_modifiers(uint16_t sdl_modifiers) {
    uint8_t held = 0;
    if (sdl_modifiers & KMOD_SHIFT) held |= shift;
    if (sdl_modifiers & (KMOD_CTRL | KMOD_GUI)) held |= ctrl;
    if (sdl_modifiers & KMOD_ALT) held |= alt;
    return held;
}

// The whole state is replaced: a key held before stops repeating and does not resume when this one
// comes up.
void typematic_press(Typematic& typematic, int key, InputClocks at) {
    typematic = Typematic{true, key, at + typematic_delay_clocks, 0};
}

// With A held and then B pressed, releasing A leaves B repeating.
void typematic_release(Typematic& typematic, int key) {
    if (typematic.held && typematic.key == key) typematic_stop(typematic);
}

void typematic_stop(Typematic& typematic) { typematic = Typematic{}; }

// A repeat due exactly at now is included. For a key pressed at 0, a first call at 600 ms writes
// two, stamped 500 and about 591.7 ms.
int typematic_due(Typematic& typematic, InputClocks now, InputClocks* at, int max) {
    if (!typematic.held) return 0;
    int written = 0;
    for (;;) {
        const InputClocks due = typematic.first_due + repeat_offset(typematic.repeats);
        if (due > now) break;
        if (written < max) at[written++] = due;
        // Counted even when there was no room to write it, so a skipped repeat is lost and not
        // delivered by the next call.
        ++typematic.repeats;
    }
    return written;
}
