// SPDX-License-Identifier: MIT
// The programs' side of the recorder: its module opened on first use, its
// functions called through the table the module gives.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "presenters/printable.h"
#include "presenters/recorder/recorder.h"
#include "presenters/recorder/recorder_module.h"

namespace {

const RecorderFunctions* module_functions;

// The folder of the running program, from the kernel: no variable of the
// environment can point the program at another module.
std::string program_folder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    const std::string whole(path, static_cast<size_t>(length));
    return whole.substr(0, whole.rfind('/'));
}

}  // namespace

bool recorder_load(std::string* error) {
    if (module_functions) return true;
    const std::string folder = program_folder();
    if (folder.empty()) {
        *error = std::string("--record: cannot find the program's own folder: ") + std::strerror(errno);
        return false;
    }
    // A build folder has the module beside the programs; an installed program finds it under its prefix.
    const std::string beside = folder + "/" + recorder_module_file;
    const std::string installed = folder + "/" VORLAN_RECORDER_MODULE_FROM_PROGRAM "/" + recorder_module_file;
    const std::string path = access(beside.c_str(), F_OK) == 0 ? beside : installed;
    if (access(path.c_str(), F_OK) != 0) {
        *error = "--record needs the recorder module, which the package vorlan-recorder installs "
                 "(apt-get install vorlan-recorder; a build folder makes it with the programs), "
                 "and there is none at " + in_quotes(beside) + " or " + in_quotes(installed);
        return false;
    }
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        *error = "--record: cannot open the recorder module " + in_quotes(path) + ": " +
                 printable(why ? why : "unknown error");
        return false;
    }
    auto entry = reinterpret_cast<const RecorderFunctions* (*)()>(dlsym(module, recorder_entry_name));
    const RecorderFunctions* functions = entry ? entry() : nullptr;
    if (!functions || functions->interface_version != recorder_interface_version ||
        functions->frame_size != sizeof(Frame)) {
        dlclose(module);
        *error = "--record: the recorder module " + in_quotes(path) + " is from another build of vorlan";
        return false;
    }
    module_functions = functions;  // kept open for the process's life
    return true;
}

bool recorder_check_target(const std::string& path, std::string* error) {
    return module_functions->check_target(path, error);
}
bool recorder_open(const RecorderOptions& options, std::string* error) { return module_functions->open(options, error); }
bool recorder_frame(const Frame& frame) { return module_functions->frame(frame); }
bool recorder_finish(bool complete, std::string* error) { return module_functions->finish(complete, error); }
bool recorder_check_scale(int scale, Look look, const std::string& path, std::string* error) {
    return module_functions->check_scale(scale, look, path, error);
}
void recorder_say_wrote() { module_functions->say_wrote(); }
void recorder_event(void* unused, const ShowEvent& event) { module_functions->event(unused, event); }
