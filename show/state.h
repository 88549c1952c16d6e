#pragma once
// The show's own part of a run's state, beside the machine's: the module
// variables the scenes hand on and the constant set of the program running.
#include "show/constants.h"
#include "show/variables.h"

struct ShowState {
    ShowVariables vars;
    Constants constants;
};

// The state of the show running now (the one its host resumed last).
extern ShowState* running_show_state;
inline ShowState& show_state() { return *running_show_state; }
