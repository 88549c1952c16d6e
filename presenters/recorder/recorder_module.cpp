// SPDX-License-Identifier: MIT
// The module's one exported function; everything else in it is hidden.
#include "presenters/recorder/recorder_module.h"

#include "presenters/recorder/recorder.h"

extern "C" __attribute__((visibility("default"))) const char vorlan_recorder_layout[] = VORLAN_RECORDER_LAYOUT;

extern "C" __attribute__((visibility("default"))) const RecorderFunctions* vorlan_recorder_functions() {
    static constexpr RecorderFunctions functions{
        recorder_interface_version, sizeof(Frame),        recorder_check_target, recorder_open,
        recorder_frame,             recorder_finish,      recorder_check_scale,  recorder_say_wrote,
        recorder_event,
    };
    return &functions;
}
