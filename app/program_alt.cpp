// SPDX-License-Identifier: MIT
#include "app/program.h"

// Selects the vorlan_alt set: the returned reference is to vorlan_alt_constants itself.
const Constants& program_constants() { return vorlan_alt_constants; }
