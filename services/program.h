#pragma once
// How the program ends: normally through end_program, early through a run-time
// error report or a stop request (signal, window closed). All of them unwind the
// show to its caller, which finishes the presenters and returns the exit status.
#include <string>

struct ProgramEnd {
    int status;  // process exit status
};

struct RuntimeError {
    std::string service;  // the service that refused its arguments
    std::string message;  // what was wrong, naming the offending value
};

// Stop the show with a run-time error report for `service`.
[[noreturn]] void runtime_error(const char* service, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Discard queued sound, turn the speaker off, restore the display and end with status 0.
[[noreturn]] void end_program();
