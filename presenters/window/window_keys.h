// SPDX-License-Identifier: MIT
#pragma once
// The window's keys: the few the viewer's controls keep for themselves, the
// seek keys' targets, and the typematic repeat of a held key. Every other key
// goes to the show's keyboard buffer, where any key ends the running timed scene.
#include <cstdint>

#include "units/time.h"

enum class HostKey : uint8_t {
    none,         // a key for the show
    help,         // F1: the card of these keys
    fullscreen,   // F11, Alt+Enter
    pause,        // Pause, Ctrl+P
    screenshot,   // F12
    quit,         // Ctrl+Q
    volume_down,  // Ctrl+minus (also on the keypad), Down
    volume_up,    // Ctrl+equals / Ctrl+plus (also on the keypad), Up
    back,         // Left: 5 s back
    forward,      // Right: 5 s on
    back_fine,    // Shift+Left: 1 s back
    forward_fine, // Shift+Right: 1 s on
    scene_back,   // Page Up: the start of this scene, or of the one before when just begun
    scene_next,   // Page Down: the next scene's start
    show_start,   // Home
    frame_back,   // comma, while paused: one frame back
    frame_next,   // period, while paused: one frame on
};

// The seek keys move the show to a frame; the others act in the window.
bool is_seek_key(HostKey key);

// What a key going down means to the window, from SDL's key symbol, scan code
// and modifier state (SDL_Keysym). The symbol decides for letters (as labelled
// on the user's layout), the scan code for the two keys right of 0 (where they
// are, whatever they print). Comma and period are the window's only while it
// is paused: playing, they are keys for the show like any other.
HostKey host_key(int32_t sym, int scancode, uint16_t modifiers, bool paused);

// Modifier and lock keys alone put nothing in the PC's keyboard buffer: Alt-Tab
// away from the window must not end a scene.
bool is_modifier_key(int32_t sym);

// The host keys as the help card, --help and the README list them: one line each.
constexpr const char* host_key_lines[] = {
    "F1            this list of keys",
    "F11 Alt+Enter fullscreen on/off",
    "Pause Ctrl+P  pause/resume",
    "F12           screenshot (PNG)",
    "Ctrl+- Ctrl+= volume down/up by 10 %",
    "Down Up       volume down/up too",
    "Ctrl+Q        quit (or close the window)",
    "Left Right    5 s back/on (Shift: 1 s)",
    "PgUp PgDn     previous/next scene start",
    "Home          the show's start",
    ", .           paused: one frame back/on",
};

// Where a seek key goes from frame `frame` (0-based; frame n starts at show time
// n x 19 912 clocks): the frame holding the show time 5 s (1 s) away, a scene's
// first frame, never before 0. `scene_starts` are the frames in which S0..S19
// begin, in order; null when unknown, and the scene keys then stay put, as Page
// Down does in the last scene.
int64_t seek_target(HostKey key, int64_t frame, const int64_t* scene_starts);
// Page Up within this long after a scene's start goes to the scene before (as a
// player's "previous chapter" does): twice to go back one scene is one too many.
constexpr InputClocks scene_back_grace_clocks = timer_hz;
// Ctrl+- and Ctrl+= move the show's one level (--volume, 0..100 %) to the next
// multiple of 10 below or above it (`direction` -1 or +1): from the default 44,
// 40 or 50.
constexpr int volume_step_percent = 10;
constexpr int volume_after_step(int percent, int direction) {
    const int below = percent / volume_step_percent * volume_step_percent;
    const int next = direction < 0 ? (below == percent ? below - volume_step_percent : below) : below + volume_step_percent;
    return next < 0 ? 0 : next > 100 ? 100 : next;
}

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
