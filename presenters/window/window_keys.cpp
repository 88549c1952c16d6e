// SPDX-License-Identifier: MIT
#include "presenters/window/window_keys.h"

#include <SDL_keyboard.h>

#include "units/events.h"

namespace {

// Repeat k after the first, in input clocks: whole periods of 1/10.9 s from the
// first repeat, so the rounding of one never shifts the next.
InputClocks repeat_offset(int64_t k) { return k * timer_hz * 10 / 109; }

}  // namespace

// The switch settles keys by their symbol, and what it leaves must be a Ctrl chord without Alt.
// HostKey::none is the answer for a key the window does not claim.
HostKey host_key(int32_t sym, int scancode, uint16_t modifiers, bool paused) {
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    // Shift and the lock keys do not count, so Shift+F1 still opens the help while Ctrl+F1 is left
    // to the show.
    const bool plain = (modifiers & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0;
    switch (sym) {
        // The seek keys are the window's whatever else is held: none of them reaches the show.
        case SDLK_LEFT: return shift ? HostKey::back_fine : HostKey::back;
        case SDLK_RIGHT: return shift ? HostKey::forward_fine : HostKey::forward;
        case SDLK_PAGEUP: return HostKey::scene_back;
        case SDLK_PAGEDOWN: return HostKey::scene_next;
        case SDLK_HOME: return HostKey::show_start;
        case SDLK_UP: return HostKey::volume_up;  // as web players have them
        case SDLK_DOWN: return HostKey::volume_down;
        case SDLK_COMMA: return paused && plain ? HostKey::frame_back : HostKey::none;
        case SDLK_PERIOD: return paused && plain ? HostKey::frame_next : HostKey::none;
        case SDLK_F1: return plain ? HostKey::help : HostKey::none;
        case SDLK_F11: return plain ? HostKey::fullscreen : HostKey::none;
        case SDLK_F12: return plain ? HostKey::screenshot : HostKey::none;
        case SDLK_PAUSE: return HostKey::pause;  // Ctrl+Pause is Break on a PC: pausing is what it asks for here too
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return alt && !ctrl ? HostKey::fullscreen : HostKey::none;
        default: break;
    }
    // Shift is not tested from here on, so Ctrl+Shift+= counts as Ctrl+plus on layouts where plus
    // is the shifted sign.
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
    // Replaces the whole state: a second key pressed while the first is held takes over the
    // repeating, with a fresh delay and a count of 0.
    typematic = Typematic{true, key, at + typematic_delay_clocks, 0};
}

void typematic_release(Typematic& typematic, int key) {
    // Letting go of an older key leaves the newer one repeating. Once the newer one is released,
    // the older does not resume, even if still held.
    if (typematic.held && typematic.key == key) typematic_stop(typematic);
}

void typematic_stop(Typematic& typematic) { typematic = Typematic{}; }

int typematic_due(Typematic& typematic, InputClocks now, InputClocks* at, int max) {
    if (!typematic.held) return 0;
    int written = 0;
    for (;;) {
        // Worked out from first_due each time, not from the previous repeat: repeat 0 falls on
        // first_due itself, repeat 109 exactly 10 s later.
        const InputClocks due = typematic.first_due + repeat_offset(typematic.repeats);
        if (due > now) break;
        if (written < max) at[written++] = due;
        // Counted even when `at` is full, so a later call does not deliver the skipped ones: with
        // five due and max 2, the two oldest are written, three are dropped and 2 is returned.
        ++typematic.repeats;
    }
    return written;
}

bool is_seek_key(HostKey key) {
    switch (key) {
        case HostKey::back: case HostKey::forward: case HostKey::back_fine: case HostKey::forward_fine:
        case HostKey::scene_back: case HostKey::scene_next: case HostKey::show_start:
        case HostKey::frame_back: case HostKey::frame_next:
            return true;
        default:
            return false;
    }
}

namespace {

// The frame holding the show time `seconds` away from frame's start.
int64_t frame_at_offset(int64_t frame, int seconds) {
    // The division cuts to the frame under way, so where a second is not a whole number of frames,
    // 1 s on and 1 s back ends one frame before the start. Times before the show become frame 0.
    const InputClocks at = frame * frame_clocks + seconds * timer_hz;
    return at < 0 ? 0 : at / frame_clocks;
}

}  // namespace

// There is no upper limit here: forward and frame_next can return a frame beyond the show's end.
int64_t seek_target(HostKey key, int64_t frame, const int64_t* scene_starts) {
    switch (key) {
        case HostKey::back: return frame_at_offset(frame, -5);
        case HostKey::forward: return frame_at_offset(frame, 5);
        case HostKey::back_fine: return frame_at_offset(frame, -1);
        case HostKey::forward_fine: return frame_at_offset(frame, 1);
        case HostKey::show_start: return 0;
        case HostKey::frame_back: return frame > 0 ? frame - 1 : 0;
        case HostKey::frame_next: return frame + 1;
        case HostKey::scene_back: {
            if (!scene_starts) return frame;
            // Stays 0 when no scene began long enough ago, as just after the show's start.
            int64_t target = 0;
            // The last scene that began at least the grace time ago wins; later scenes give a
            // negative difference and drop out. With starts 0, 600 and 1200, two seconds into the
            // third scene gives 1200, half a second into it gives 600.
            for (int scene = 0; scene < show_scene_count; ++scene)
                if ((frame - scene_starts[scene]) * frame_clocks >= scene_back_grace_clocks)
                    target = scene_starts[scene];
            return target;
        }
        case HostKey::scene_next:
            if (!scene_starts) return frame;
            // The starts ascend, so the first one beyond `frame` is the nearest. The comparison is
            // strict: on frame 600 of starts 0, 600 and 1200 the answer is 1200, not 600 again.
            for (int scene = 0; scene < show_scene_count; ++scene)
                if (scene_starts[scene] > frame) return scene_starts[scene];
            return frame;
        default:
            return frame;
    }
}
