#include "services/program.h"

#include <cstdarg>
#include <cstdio>

#include "services/clock.h"
#include "services/screen.h"
#include "services/sound.h"
#include "services/trace.h"

void runtime_error(const char* service, const char* format, ...) {
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    throw RuntimeError{service, message};
}

void end_program() {
    sound_stop_all();
    trace_end(show_now());
    clock_flush_final_frame();
    screen.graphics_mode = false;  // back to the text mode the program started in
    throw ProgramEnd{0};
}
