// SPDX-License-Identifier: MIT
#include "presenters/window/x_display.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace {

void (*when_lost)(const char* why);

int on_io_error(Display*) {
    if (when_lost) when_lost("the connection to the X display was lost (the window killed or the display gone)");
    return 0;  // Xlib exits when a handler returns
}

// Any X error that reaches here would have ended the program through Xlib's
// default handler (SDL catches the ones it expects with handlers of its own).
int on_error(Display* display, XErrorEvent* error) {
    if (!when_lost) return 0;
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        when_lost("the window was destroyed from outside");
    } else {
        char text[128] = "";
        XGetErrorText(display, error->error_code, text, sizeof text);
        char why[192];
        std::snprintf(why, sizeof why, "the X display refused a request on the window (%s)", text);
        when_lost(why);
    }
    return 0;
}

}  // namespace

void watch_x_display(void (*lost)(const char* why)) {
    when_lost = lost;
    XSetIOErrorHandler(on_io_error);
    XSetErrorHandler(on_error);
}
