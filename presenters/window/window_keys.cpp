// SPDX-License-Identifier: MIT
#include "presenters/window/window_keys.h"

#include <SDL_keyboard.h>

namespace {

// Repeat k after the first, in input clocks: whole periods of 1/10.9 s from the
// first repeat, so the rounding of one never shifts the next.
InputClocks repeat_offset(int64_t k) { return k * timer_hz * 10 / 109; }

}  // namespace

HostKey host_key(int32_t sym, int scancode, uint16_t modifiers) {
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool plain = (modifiers & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0;
    switch (sym) {
        case SDLK_F1: return plain ? HostKey::help : HostKey::none;
        case SDLK_F11: return plain ? HostKey::fullscreen : HostKey::none;
        case SDLK_F12: return plain ? HostKey::screenshot : HostKey::none;
        case SDLK_PAUSE: return HostKey::pause;  // Ctrl+Pause is Break on a PC: pausing is what it asks for here too
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return alt && !ctrl ? HostKey::fullscreen : HostKey::none;
        default: break;
    }
    if (!ctrl || alt) return HostKey::none;
    if (sym == SDLK_q) return HostKey::quit;
    if (sym == SDLK_p) return HostKey::pause;
    if (scancode == SDL_SCANCODE_MINUS || scancode == SDL_SCANCODE_KP_MINUS) return HostKey::volume_down;
    if (scancode == SDL_SCANCODE_EQUALS || scancode == SDL_SCANCODE_KP_PLUS) return HostKey::volume_up;
    return HostKey::none;
}

bool is_modifier_key(int32_t sym) {
    switch (sym) {
        case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
        case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE:
        case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
            return true;
        default:
            return false;
    }
}

void typematic_press(Typematic& typematic, int key, InputClocks at) {
    typematic = Typematic{true, key, at + typematic_delay_clocks, 0};
}

void typematic_release(Typematic& typematic, int key) {
    if (typematic.held && typematic.key == key) typematic_stop(typematic);
}

void typematic_stop(Typematic& typematic) { typematic = Typematic{}; }

int typematic_due(Typematic& typematic, InputClocks now, InputClocks* at, int max) {
    if (!typematic.held) return 0;
    int written = 0;
    for (;;) {
        const InputClocks due = typematic.first_due + repeat_offset(typematic.repeats);
        if (due > now) break;
        if (written < max) at[written++] = due;
        ++typematic.repeats;
    }
    return written;
}
