#pragma once
// The window presenter: the picture at 4:3 with sharp pixels, the speaker on the
// audio device (the master clock of the pacing), key presses into the keyboard buffer.
#include <string>

struct WindowOptions {
    const char* title = "vorlan";
    bool fullscreen = false;
    int scale = 0;           // window size as scale x (320 x 240); 0: a size that fits the desktop
    bool mute = false;       // no audio device; same timing
    bool host_pace = false;  // --speed host: show time already follows the wall clock
};

// Opens the window (and the audio device unless muted) and adds its frame sink.
// False, with a one-line reason, when no display can be opened.
bool window_open(const WindowOptions& options, std::string* error);
void window_close();
