/*
 * Both starting calls refuse with a message written through `error`, which must not be null;
 * finishing just reports success.
 */
#include "services/media/recorder.h"

bool recorder_check_target(const std::string&, std::string* error) {
    *error = "recording is not built yet";
    return false;
}
bool recorder_open(const std::string&, InputClocks, std::string* error) {
    *error = "recording is not built yet";
    return false;
}
bool recorder_finish(bool, std::string*) { return true; }
