// SPDX-License-Identifier: MIT
#include "services/keys.h"

#include "devices/keyboard.h"
#include "machine/machine.h"

bool key_waiting() {
    Machine& m = machine();
    // With no key taken the function returns before an event is built, so observers hear only of
    // successful takes.
    if (!keyboard_take(m.keyboard)) return false;
    ShowEvent event = event_now(m, EventKind::key_taken);
    machine_emit(m, event);
    return true;
}

void key_tests_ahead(bool ahead) { machine().key_tests_ahead = ahead; }
