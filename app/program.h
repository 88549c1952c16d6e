// SPDX-License-Identifier: MIT
#pragma once
#include "state/constants.h"

// The constant set this program was built with.
const Constants& program_constants();
