// SPDX-License-Identifier: MIT
// The programs' side of the recorder: its module opened on first use, its
// functions called through the table the module gives.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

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

// The module's file opened as a regular file and read whole before the loader
// maps it: a FIFO or a device never blocks or reaches dlopen, and a file cut
// short (its headers or segments past its end) is refused rather than mapped,
// where touching the missing pages would kill the program. -1 with *why.
int open_whole_module(const std::string& path, std::string* why) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (descriptor < 0) {
        // A socket cannot be opened at all: say what it is, not open's errno.
        const int opening = errno;
        *why = stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) ? "it is not a regular file" : std::strerror(opening);
        return -1;
    }
    std::vector<unsigned char> bytes;
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        *why = "it is not a regular file";
    } else {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t read_so_far = 0;
        while (read_so_far < bytes.size()) {
            const ssize_t n = ::pread(descriptor, bytes.data() + read_so_far, bytes.size() - read_so_far,
                                      static_cast<off_t>(read_so_far));
            if (n <= 0) break;
            read_so_far += static_cast<size_t>(n);
        }
        if (read_so_far != bytes.size()) *why = "it cannot be read whole";
    }
    if (why->empty()) {
        const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
        auto inside = [&](uint64_t offset, uint64_t length) { return offset <= bytes.size() && length <= bytes.size() - offset; };
        bool whole = bytes.size() >= sizeof(Elf64_Ehdr) && std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 &&
                     header->e_ident[EI_CLASS] == ELFCLASS64 && header->e_phentsize == sizeof(Elf64_Phdr) &&
                     inside(header->e_phoff, uint64_t{header->e_phnum} * sizeof(Elf64_Phdr)) &&
                     inside(header->e_shoff, uint64_t{header->e_shnum} * header->e_shentsize);
        for (int i = 0; whole && i < header->e_phnum; ++i) {
            Elf64_Phdr segment;
            std::memcpy(&segment, bytes.data() + header->e_phoff + i * sizeof segment, sizeof segment);
            whole = segment.p_type != PT_LOAD || inside(segment.p_offset, segment.p_filesz);
        }
        if (!whole) *why = "it is not a whole shared library of this kind (cut short, or another kind of file)";
    }
    if (why->empty()) return descriptor;
    ::close(descriptor);
    return -1;
}

}  // namespace

bool recorder_load(std::string* error) {
    if (module_functions) return true;
    const std::string folder = program_folder();
    if (folder.empty()) {
        *error = std::string("--record: cannot find the program's own folder: ") + std::strerror(errno);
        return false;
    }
    // An installed program finds the module in its library folder, its home,
    // first: a file of that name left beside the programs (in /usr/bin) never
    // stands in for it. A build folder has the module beside the programs.
    const std::string installed = folder + "/" VORLAN_RECORDER_MODULE_FROM_PROGRAM "/" + recorder_module_file;
    const std::string beside = folder + "/" + recorder_module_file;
    const std::string path = access(installed.c_str(), F_OK) == 0 ? installed : beside;
    if (access(path.c_str(), F_OK) != 0) {
        *error = "--record needs the recorder module, which the package vorlan-recorder installs "
                 "(apt-get install vorlan-recorder; a build folder makes it with the programs), "
                 "and there is none at " + in_quotes(installed) + " or " + in_quotes(beside);
        return false;
    }
    std::string refused;
    const int descriptor = open_whole_module(path, &refused);
    if (descriptor < 0) {
        *error = "--record: cannot use the recorder module " + in_quotes(path) + ": " + refused;
        return false;
    }
    // The file just checked, by its descriptor: not whatever the name leads to by now.
    void* module = dlopen(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), RTLD_NOW | RTLD_LOCAL);
    ::close(descriptor);
    if (!module) {
        const char* why = dlerror();
        *error = "--record: cannot open the recorder module " + in_quotes(path) + ": " +
                 printable(why ? why : "unknown error");
        return false;
    }
    // Its layout first, before any of its functions is called.
    const auto* layout = static_cast<const char*>(dlsym(module, recorder_layout_name));
    auto entry = reinterpret_cast<const RecorderFunctions* (*)()>(dlsym(module, recorder_entry_name));
    const bool same_build = layout && std::strncmp(layout, recorder_layout, 64) == 0 && entry;
    const RecorderFunctions* functions = same_build ? entry() : nullptr;
    if (!functions || functions->interface_version != recorder_interface_version ||
        functions->frame_size != sizeof(Frame)) {
        *error = "--record: the recorder module " + in_quotes(path) + " is from another build of vorlan (" +
                 (layout ? "its layout " + printable(std::string(layout, strnlen(layout, 64))) : std::string("no layout")) +
                 ", this program's " + recorder_layout + "); install the package vorlan-recorder of this version, "
                 "or run the program of the build folder that made the module";
        return false;  // left open: closing it would unmap its libraries' own allocations, not free them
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
