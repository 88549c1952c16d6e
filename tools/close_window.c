// SPDX-License-Identifier: MIT
/* What a window manager's close button does: send WM_DELETE_WINDOW to a window.
   Scripts under Xvfb run no window manager, and destroying the window instead
   would kill the program with an X error rather than let it end cleanly.
     cc -o close_window tools/close_window.c -lX11 && close_window WINDOW_ID */
#include <X11/Xlib.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(NULL);
    if (!display || argc != 2) return 2;
    Window window = strtoul(argv[1], NULL, 0);
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XCloseDisplay(display);
    return 0;
}
