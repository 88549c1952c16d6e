// SPDX-License-Identifier: MIT
#pragma once
// The viewer's controls: one table of keys, the action each one asks for and the
// line that explains it. The window and the page bind their own key events to a
// Key and ask control_action() what it means; --help, the F1 card, the manual
// and the README list the same rows. A key no row names goes to the show: on the
// period PC any key ended a timed scene.
#include <cstdint>
#include <string_view>

enum class Action : uint8_t {
    none,          // a key for the show
    help,          // the card of these keys
    fullscreen,
    pause,         // pause and resume
    screenshot,
    quit,
    mute,          // sound off and on again
    volume_down,
    volume_up,
    back,          // 5 s back
    forward,       // 5 s on
    back_fine,     // 1 s back
    forward_fine,  // 1 s on
    scene_back,    // the start of this scene, or of the one before when just begun
    scene_next,    // the next scene's start
    show_start,
    show_end,      // the show's last frame
    frame_back,    // paused: one frame back
    frame_next,    // paused: one frame on
};

// The keys the table names, whatever the host calls them. Every other key is
// `other`, and so a key for the show.
enum class Key : uint8_t {
    other,
    left, right, up, down, page_up, page_down, home, end,
    comma, period, minus, equals, plus,
    f1, f11, f12, pause, enter,
    letter_m, letter_p, letter_q,
    tab,       // the page's focus moves with it; the window hands it to the show
    modifier,  // Shift, Ctrl, Alt, a logo key or a lock key alone: puts nothing in the PC's keyboard buffer
};

// Modifiers held with a key.
enum Modifier : uint8_t { shift = 1, ctrl = 2, alt = 4 };

// Where a key is pressed: seek keys mean the same everywhere, but a slider
// with the focus reads Up and Down as its own way on and back.
struct ControlContext {
    bool paused;        // comma and period step frames only while paused
    bool in_page;       // the browser keeps Tab and its Ctrl shortcuts, and the page some rows
    bool on_scrubber;   // the page's scrubber has the focus
};

// What a key going down asks for; Action::none when it is a key for the show
// (is_show_key says whether it reaches the show at all).
Action control_action(Key key, uint8_t modifiers, ControlContext context);
// A key the show's keyboard buffer takes: not a control, not a modifier alone.
bool is_show_key(Key key, uint8_t modifiers, ControlContext context);

constexpr int action_count = static_cast<int>(Action::frame_next) + 1;
// The action's name as the page binds it and the tests' tables write it: "volume_up", "back" ...
const char* action_name(Action action);

// The seek actions move the show to a frame (seek_rules.h says where).
bool is_seek_action(Action action);
// Held down, these repeat: a seek key's repeats add up, as do the volume's.
bool action_repeats(Action action);

// The page's keys, from a browser's KeyboardEvent: `key` and `code` as it gives them.
Key key_from_browser(std::string_view key, std::string_view code);

// Which hosts a row's keys work in: the browser keeps some keys for itself
// (F11, Ctrl+Q), and a page has no screenshot file or window to close.
enum Hosts : uint8_t { in_window = 1, in_page = 2, in_both = 3 };

struct Binding {
    Key key;
    uint8_t modifiers;  // held exactly, unless `loose`
    Action action;
    bool loose;         // also with more modifiers held (a seek key seeks whatever else is down)
    bool paused_only;
};

struct Control {
    const char* keys;   // as the help lists them, fixed width: "Left Right   "
    const char* help;   // one line: "5 s back/on (Shift: 1 s)"
    const char* about;  // a sentence for the manual and the README
    Hosts hosts;
    Binding bindings[4];
    int binding_count;
};

extern const Control controls[];
extern const int control_count;

// The volume keys move the show's one level (--volume, 0..100 %) to the next
// multiple of 10 below or above it (`direction` -1 or +1): from the default 44,
// 40 or 50.
constexpr int volume_step_percent = 10;
constexpr int volume_after_step(int percent, int direction) {
    const int below = percent / volume_step_percent * volume_step_percent;
    const int next = direction < 0 ? (below == percent ? below - volume_step_percent : below) : below + volume_step_percent;
    return next < 0 ? 0 : next > 100 ? 100 : next;
}

// "F1            this list of keys": a row as --help and the F1 card list it.
// Writes at most `size` bytes with its end; returns the length.
int control_line(const Control& control, char* out, int size);
