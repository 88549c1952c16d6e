#pragma once
// The window presenter: the picture at 4:3 with sharp pixels, the speaker on the
// audio device (the master clock of the pacing), key presses for the show.
#include <csignal>
#include <string>

#include "presenters/crt_look.h"
#include "presenters/window/window_layout.h"
#include "units/frame.h"

struct WindowOptions {
    const char* title = "vorlan";
    bool fullscreen = false;
    int scale = 0;           // window size as scale x (320 x 240); 0: a size that fits the desktop
    bool mute = false;       // no audio device; same timing
    bool host_pace = false;  // --speed host: show time already follows the wall clock
    const volatile std::sig_atomic_t* stop_requested = nullptr;  // set by a signal: waits end at once
    void (*display_lost)() = nullptr;  // the X display went away: the host cleans up and exits, never returns
    Look look = Look::sharp;  // crt: scanlines, grille and glow over the picture (presenters/window/window_gl.cpp)
    Scaling scaling = Scaling::sharp;  // how the picture fills the window (presenters/window/window_layout.h)
};

// Opens the window (and the audio device unless muted). False, with a one-line
// reason, when no display can be opened.
bool window_open(const WindowOptions& options, std::string* error);
// The window plays frames with sound: they must carry their samples.
bool window_wants_audio();

// What happened while a frame was shown.
struct WindowReport {
    int keys_pressed;  // keys for the show's keyboard buffer (modifiers alone are none)
    bool closed;       // the window was closed: the show ends
};
// Shows the frame and plays its sound, paced: returns at the frame's moment.
WindowReport window_present(const Frame& frame);
void window_close();
