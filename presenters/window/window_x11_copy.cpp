// SPDX-License-Identifier: MIT
#include "presenters/window/window_x11_copy.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

namespace {

using CopySubBuffer = void (*)(Display*, ::Window, int, int, int, int);
using QueryExtensions = const char* (*)(Display*, int);

// Null unless x11_copy_open succeeded, so it doubles as the answer of x11_copy_available.
CopySubBuffer copy_sub_buffer;
Display* x_display;
::Window x_window;
XErrorHandler previous_x_errors;
int shm_major_opcode;  // the copy's request: MIT-SHM's put image
bool refused;

// Every other error goes on to the handler that was there before.
int on_x_error(Display* display, XErrorEvent* error) {
    // Zero means the extension was not found, and then nothing is claimed here. Returning without
    // the previous handler matters: Xlib's default one would end the program.
    if (shm_major_opcode && error->request_code == shm_major_opcode) {
        refused = true;
        return 0;
    }
    return previous_x_errors ? previous_x_errors(display, error) : 0;
}

}  // namespace

bool x11_copy_open(SDL_Window* window) {
    // Puts the earlier handler back first; reopening would otherwise save on_x_error as its own
    // predecessor and recurse on the next foreign error.
    x11_copy_close();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    auto query = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    if (!query) return false;
    const char* extensions = query(info.info.x11.display, DefaultScreen(info.info.x11.display));
    // GLX may return a non-null address for a function it does not support, so the extension
    // string decides.
    if (!extensions || !std::strstr(extensions, "GLX_MESA_copy_sub_buffer")) return false;
    copy_sub_buffer = reinterpret_cast<CopySubBuffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
    if (!copy_sub_buffer) return false;
    x_display = info.info.x11.display;
    x_window = info.info.x11.window;
    int event_base = 0, error_base = 0;
    if (XQueryExtension(x_display, "MIT-SHM", &shm_major_opcode, &event_base, &error_base))
        previous_x_errors = XSetErrorHandler(on_x_error);
    return true;
}

void x11_copy_close() {
    if (previous_x_errors) XSetErrorHandler(previous_x_errors);
    previous_x_errors = nullptr;
    copy_sub_buffer = nullptr;
    x_display = nullptr;
    shm_major_opcode = 0;
    refused = false;
}

bool x11_copy_available() { return copy_sub_buffer != nullptr; }

bool x11_copy_window_size(int* w, int* h) {
    // x_window keeps its old value after a close, so the display is what guards it. On false, *w
    // and *h are untouched.
    if (!x_display) return false;
    ::Window root;
    int x, y;
    unsigned width, height, border, depth;
    if (!XGetGeometry(x_display, x_window, &root, &x, &y, &width, &height, &border, &depth)) return false;
    *w = static_cast<int>(width);
    *h = static_cast<int>(height);
    return true;
}

void x11_copy_rect(int x0, int y0, int x1, int y1, int drawable_h) {
    // GLX counts y from the bottom: with drawable_h 480, rows 100 to 150 start at 330, 50 high.
    // Empty rectangles are skipped.
    if (copy_sub_buffer && x1 > x0 && y1 > y0) copy_sub_buffer(x_display, x_window, x0, drawable_h - y1, x1 - x0, y1 - y0);
}

bool x11_copy_refused() {
    // Reading clears the flag, so one refusal is reported once.
    const bool was = refused;
    refused = false;
    return was;
}
