#include "services/keys.h"

#include "devices/keyboard.h"
#include "machine/machine.h"

bool key_waiting() {
    Machine& m = machine();
    if (!keyboard_take(m.keyboard)) return false;
    ShowEvent event{};
    event.kind = EventKind::key_taken;
    event.at = show_now(m);
    event.scene = m.scene;
    machine_emit(m, event);
    return true;
}
