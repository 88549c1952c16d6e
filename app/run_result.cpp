// SPDX-License-Identifier: MIT
#include "app/run_result.h"

#include "app/command_line.h"

// Returns at the first field that applies: signal 2 gives 130, but a signal is passed over once
// the show is complete.
int exit_status(const RunResult& result) {
    if (result.show_status != 0) return result.show_status;
    if (result.stopped_by != 0 && !result.complete) return 128 + result.stopped_by;
    if (result.bad_command_line) return usage_status;
    if (result.output_failed) return output_status;
    return 0;
}
