// SPDX-License-Identifier: MIT
#pragma once
// What a run came to, and the exit status that says it (the help's list):
//
//   0      the show ended, or the window was closed
//   1      an output could not be written, or no display
//   2      a mistake on the command line (found before the run, or by it)
//   3      the show stopped with a run-time error report
//   128+N  stopped by signal N
//
// When more than one holds, the show's own report comes first, then the
// signal, then the mistake, then the output.
struct RunResult {
    bool complete;         // the show reached its end: the outputs may be kept
    bool window_closed;    // closed before the end: a normal way to quit, the outputs partial
    int stopped_by;        // the signal that stopped it; 0: none
    int show_status;       // the show's own end status (3: its run-time error report); 0: none
    bool bad_command_line; // found by the run: a --start after the show's end
    bool output_failed;    // an output could not be written or kept, or no display
};

int exit_status(const RunResult& result);
