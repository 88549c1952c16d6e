#pragma once
// One run of the show from program start to its end, with whatever presenters
// the caller has added as frame sinks.
#include <string>
#include <vector>

#include "services/clock.h"
#include "show/constants.h"

struct RunOptions {
    double speed = 1;                // cost divisor: 2 runs the emulated PC twice as fast
    bool host_pace = false;          // --speed host: show time is the host's wall time
    std::vector<InputClocks> keys;   // scripted key presses
};

struct RunResult {
    int status;           // exit status: 0, 3 for a run-time error, 128 + signal
    std::string error;    // the run-time error report, when there was one
};

constexpr int runtime_error_status = 3;

RunResult run_show(const Constants& set, const RunOptions& options);
