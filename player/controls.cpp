// SPDX-License-Identifier: MIT
#include "player/controls.h"

#include <cstdio>

namespace {

// Looks up a pressed key in one table of rows and says which action it asks for, or whether the
// show gets it instead. On a page, key_from_browser() first turns the browser's strings into a
// Key; control_action() then searches the table, and is_show_key() calls it again to pass on what
// no row claimed. The same rows feed control_line() for the help, so keys and their explanation
// stay together. No state is kept between calls: pause, host and focus come in with each
// ControlContext.
constexpr uint8_t none = 0;

}  // namespace

// clang-format off
const Control controls[] = {
    {"F1", "this list of keys", "A card listing these keys, on and off.", in_both,
     {{Key::f1, none, Action::help, false, false}}, 1},
    {"F11 Alt+Enter", "fullscreen on/off", "Fullscreen on and off (in the page, Alt+Enter or the Fullscreen button: the browser keeps F11).", in_both,
     {{Key::f11, none, Action::fullscreen, false, false}, {Key::enter, alt, Action::fullscreen, false, false}}, 2},
    {"Pause Ctrl+P", "pause/resume", "Pause and resume: the picture stays, the sound fades out, show time stands still; the show goes on where it stopped.", in_both,
     {{Key::pause, none, Action::pause, true, false}, {Key::letter_p, ctrl, Action::pause, false, false}}, 2},
    {"F12", "screenshot (PNG)", "A screenshot: the picture at 4:3, 1600x1200, each pixel a 5x6 block of its exact colour, named after the program, the scene and the show time, in the current folder or the --screenshots folder; an existing file is never replaced.", in_window,
     {{Key::f12, none, Action::screenshot, false, false}}, 1},
    {"Ctrl+M", "sound off/on", "The sound off and on again; the volume stays as it was.", in_both,
     {{Key::letter_m, ctrl, Action::mute, false, false}}, 1},
    {"Ctrl+- Ctrl+=", "volume down/up by 10 %", "The volume down and up: the --volume level itself, to the next multiple of 10 % (from 70, up is 80); Ctrl with the keypad's - and + too.", in_both,
     {{Key::minus, ctrl, Action::volume_down, true, false}, {Key::equals, ctrl, Action::volume_up, true, false},
      {Key::plus, ctrl, Action::volume_up, true, false}}, 3},
    {"Down Up", "volume down/up too", "The volume down and up too, as web players have them (on the page's focused scrubber: 5 s back and on).", in_both,
     {{Key::down, none, Action::volume_down, false, false}, {Key::up, none, Action::volume_up, false, false}}, 2},
    {"Ctrl+Q", "quit (or close the window)", "Quit, as closing the window does.", in_window,
     {{Key::letter_q, ctrl, Action::quit, false, false}}, 1},
    {"Left Right", "5 s back/on (Shift: 1 s)", "Seek 5 s back or on in show time; with Shift, 1 s.", in_both,
     {{Key::left, none, Action::back, true, false}, {Key::right, none, Action::forward, true, false},
      {Key::left, shift, Action::back_fine, true, false}, {Key::right, shift, Action::forward_fine, true, false}}, 4},
    {"PgUp PgDn", "previous/next scene start", "To the start of this scene (of the one before within a second of its start), or of the next scene, as this run has them.", in_both,
     {{Key::page_up, none, Action::scene_back, true, false}, {Key::page_down, none, Action::scene_next, true, false}}, 2},
    {"Home End", "the show's start/end", "To the show's first frame, or to its last.", in_both,
     {{Key::home, none, Action::show_start, true, false}, {Key::end, none, Action::show_end, true, false}}, 2},
    {", .", "paused: one frame back/on", "While paused: one frame back or on.", in_both,
     {{Key::comma, none, Action::frame_back, false, true}, {Key::period, none, Action::frame_next, false, true},
      // Shift with them too: '<' and '>' on a US layout are the same keys
      {Key::comma, shift, Action::frame_back, false, true}, {Key::period, shift, Action::frame_next, false, true}}, 4},
};
// clang-format on
const int control_count = sizeof controls / sizeof *controls;

namespace {

// Ranks loose bindings for control_action(): shift and ctrl together (3) count as 2, so a binding
// that asks for more of the held modifiers wins.
int modifier_count(uint8_t modifiers) { return (modifiers & shift ? 1 : 0) + (modifiers & ctrl ? 1 : 0) + (modifiers & alt ? 1 : 0); }

// `hosts` is a bit mask: in_both (3) passes in either host, while an in_window row (1) masked with
// in_page (2) gives 0 and does not exist on the page. A paused_only binding likewise vanishes
// while the show runs, which leaves comma and period to the show then.
bool offered(const Control& control, const Binding& binding, ControlContext context) {
    return (control.hosts & (context.in_page ? in_page : in_window)) && (!binding.paused_only || context.paused);
}

}  // namespace

// Gives the first exact match in table order, so two offered bindings with the same key and
// modifiers would hide the later one. Action::none means that nothing in the table claims the key
// in this context.
Action control_action(Key key, uint8_t modifiers, ControlContext context) {
    // A focused slider goes on and back with Up and Down, as every slider does.
    if (context.on_scrubber && (key == Key::up || key == Key::down) && modifiers == none)
        return key == Key::up ? Action::forward : Action::back;
    // The modifiers held exactly first; then a loose binding, the one asking for the most of those held.
    const Binding* loose = nullptr;
    // Both passes share one loop: an exact match returns at once, a loose one is only remembered
    // until the whole table has been searched. Shift+Left first notes plain Left as loose, then
    // meets its exact binding and gives back_fine.
    for (int c = 0; c < control_count; ++c) {
        for (int b = 0; b < controls[c].binding_count; ++b) {
            const Binding& binding = controls[c].bindings[b];
            if (binding.key != key || !offered(controls[c], binding, context)) continue;
            if (binding.modifiers == modifiers) return binding.action;
            // All the binding's modifiers must be held, others may be too. With Ctrl+Shift+Left no
            // binding is exact: plain Left fits with 0 modifiers, then Shift+Left replaces it with
            // 1, so the seek is the fine one. Equal counts keep the earlier binding. Minus without
            // Ctrl fits nothing here, as its binding needs Ctrl.
            if (binding.loose && (binding.modifiers & modifiers) == binding.modifiers &&
                (!loose || modifier_count(binding.modifiers) > modifier_count(loose->modifiers)))
                loose = &binding;
        }
    }
    return loose ? loose->action : Action::none;
}

// The answer depends on the context as control_action() does: a comma is a show key while the show
// runs and a control while it is paused.
bool is_show_key(Key key, uint8_t modifiers, ControlContext context) {
    if (key == Key::modifier || control_action(key, modifiers, context) != Action::none) return false;
    // The browser's own: Tab moves the focus, Ctrl and Alt shortcuts are its menus.
    if (context.in_page && (key == Key::tab || (modifiers & (ctrl | alt)))) return false;
    // In the window Tab and any unclaimed Ctrl or Alt combination get this far and go to the show.
    return true;
}

// The names are found by the enum's value, so they must stand in the order of Action. A new action
// needs its name at the same place, and one added after frame_next needs action_count moved too.
const char* action_name(Action action) {
    static const char* const names[action_count] = {
        "none", "help", "fullscreen", "pause", "screenshot", "quit", "mute", "volume_down", "volume_up", "back",
        "forward", "back_fine", "forward_fine", "scene_back", "scene_next", "show_start", "show_end", "frame_back",
        "frame_next"};
    const int at = static_cast<int>(action);
    // Action is unsigned underneath, so only the upper end needs a check.
    return at < action_count ? names[at] : "";
}

// A new seek action must be added to these cases; action_repeats() then follows by itself.
bool is_seek_action(Action action) {
    switch (action) {
        case Action::back: case Action::forward: case Action::back_fine: case Action::forward_fine:
        case Action::scene_back: case Action::scene_next: case Action::show_start: case Action::show_end:
        case Action::frame_back: case Action::frame_next:
            return true;
        default:
            return false;
    }
}

// The switches (pause, mute, fullscreen, help) are left out: repeats of a held key would flip them
// back and forth.
bool action_repeats(Action action) {
    return is_seek_action(action) || action == Action::volume_down || action == Action::volume_up;
}

// `code` names the key's place and is tested first; `key` is what it prints and decides the rest.
// The order matters for Shift with the = key, which prints "+" on a US layout but is still
// Key::equals here.
Key key_from_browser(std::string_view key, std::string_view code) {
    // The keys right of 0 by where they are, whatever they print (Ctrl+ß on a German keyboard).
    if (code == "Minus" || code == "NumpadSubtract") return Key::minus;
    if (code == "Equal") return Key::equals;
    if (code == "NumpadAdd") return Key::plus;
    struct Named {
        std::string_view name;
        Key key;
    };
    // Names are compared exactly, case included, so each letter is listed twice: Shift or Caps
    // Lock changes what `key` says.
    static constexpr Named named[] = {
        {"ArrowLeft", Key::left}, {"ArrowRight", Key::right}, {"ArrowUp", Key::up}, {"ArrowDown", Key::down},
        {"PageUp", Key::page_up}, {"PageDown", Key::page_down}, {"Home", Key::home}, {"End", Key::end},
        {",", Key::comma}, {".", Key::period}, {"-", Key::minus}, {"=", Key::equals}, {"+", Key::plus},
        {"F1", Key::f1}, {"F11", Key::f11}, {"F12", Key::f12}, {"Pause", Key::pause}, {"Enter", Key::enter},
        {"m", Key::letter_m}, {"M", Key::letter_m}, {"p", Key::letter_p}, {"P", Key::letter_p},
        {"q", Key::letter_q}, {"Q", Key::letter_q}, {"Tab", Key::tab},
        {"Shift", Key::modifier}, {"Control", Key::modifier}, {"Alt", Key::modifier}, {"AltGraph", Key::modifier},
        {"Meta", Key::modifier}, {"OS", Key::modifier}, {"CapsLock", Key::modifier}, {"NumLock", Key::modifier},
        {"ScrollLock", Key::modifier}, {"Fn", Key::modifier},
    };
    for (const Named& n : named)
        if (n.name == key) return n.key;
    // No binding names Key::other, so such a key is never a control and is_show_key() decides
    // about it by the modifiers alone.
    return Key::other;
}

// The keys column is padded to 13, the width of the longest entry ("F11 Alt+Enter"); a longer one
// would push its help text out of line. `size` must be at least 1.
int control_line(const Control& control, char* out, int size) {
    const int written = std::snprintf(out, static_cast<size_t>(size), "%-13s %s", control.keys, control.help);
    // snprintf returns the length the whole row would have had. The F1 row needs 31 characters, so
    // with a size of 20 the buffer holds 19 and 19 is returned.
    return written < size ? written : size - 1;
}
