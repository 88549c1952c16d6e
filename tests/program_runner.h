// SPDX-License-Identifier: MIT
#pragma once
// The programs as a user starts them from a shell: the exit status and what they print.
#include <sys/wait.h>

#include <cstdio>
#include <string>

struct Outcome {
    int status;
    std::string output;  // stdout, and stderr unless it was dropped
};

// stderr_too: the error stream joins the output; otherwise it is dropped.
inline Outcome run_program(const char* program, const std::string& arguments, bool stderr_too = true) {
    const std::string command = std::string(program) + " " + arguments + (stderr_too ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = popen(command.c_str(), "r");
    Outcome outcome{-1, {}};
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.output.append(buffer, n);
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

inline int lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}
