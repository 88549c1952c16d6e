/*
 * Opening always fails with a reason; closing does nothing.
 */
#include "services/media/window.h"

bool window_open(const WindowOptions&, std::string* error) {
    *error = "the window is not built yet";
    return false;
}
void window_close() {}
