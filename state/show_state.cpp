// SPDX-License-Identifier: MIT
#include "state/show_state.h"

ShowState* running_show_state;
