#include "presenters/window/x_display.h"

#include <X11/Xlib.h>

namespace {

void (*when_lost)();

int on_io_error(Display*) {
    if (when_lost) when_lost();
    return 0;  // Xlib exits when a handler returns
}

}  // namespace

void watch_x_display(void (*lost)()) {
    when_lost = lost;
    XSetIOErrorHandler(on_io_error);
}
