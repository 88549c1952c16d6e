// SPDX-License-Identifier: MIT
#include "presenters/temporary_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <random>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The held names, as fixed arrays a signal handler can read: a slot is filled
// before it is marked in use, and marked free before it is reused.
constexpr int held_slots = 64;  // a run's outputs: 23 pictures and five files, and trials
constexpr size_t held_length = 4096;
struct Held {
    volatile std::sig_atomic_t in_use;
    bool folder;
    char path[held_length];
};
Held held[held_slots];

void hold(const std::string& path, bool folder) {
    if (path.size() >= held_length) return;  // longer than any path the system takes
    for (Held& slot : held) {
        if (slot.in_use) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.folder = folder;
        slot.in_use = 1;
        return;
    }
}

}  // namespace

void temporary_hold_folder(const std::string& folder) { hold(folder, true); }

void temporary_release(const std::string& path) {
    for (Held& slot : held)
        if (slot.in_use && path == slot.path) slot.in_use = 0;
}

void temporary_remove_held() {
    for (int pass = 0; pass < 2; ++pass)
        for (Held& slot : held) {
            if (!slot.in_use || slot.folder != (pass == 1)) continue;
#ifndef _WIN32
            if (pass == 0) unlink(slot.path);
            else rmdir(slot.path);
#else
            if (pass == 0) std::remove(slot.path);
#endif
            slot.in_use = 0;
        }
}

std::string temporary_path_for(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    // 60 bits from the system's random source: a name a killed run left behind, or
    // another run writing beside this one, is met once in a billion billion tries.
    static std::random_device source;
    const unsigned long long random = (static_cast<unsigned long long>(source()) << 32 | source()) & ((1ull << 60) - 1);
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuv";  // 32: five bits each
    std::string name = folder + temporary_prefix;
    for (int shift = 55; shift >= 0; shift -= 5) name += digits[(random >> shift) & 31];
    return name;
}

FILE* temporary_create(const std::string& target, const char* mode, std::string* part) {
    const std::string exclusive = std::string(mode) + "x";  // never through a link or a file planted at that name
    for (int attempt = 0; attempt < 16; ++attempt) {
        *part = temporary_path_for(target);
        hold(*part, false);  // held before it exists, as git's tempfile.c registers first: a signal between the two still removes it
        if (FILE* file = std::fopen(part->c_str(), exclusive.c_str())) return file;
        const int failure = errno;
        temporary_release(*part);
        if (failure != EEXIST) break;
    }
    part->clear();
    return nullptr;
}

#ifndef _WIN32
namespace {
// The last part of a path: what the folder descriptor knows it by.
const char* name_in_folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1;
}
}  // namespace
#endif

FILE* temporary_create_in(int folder, const std::string& target, const char* mode, std::string* part) {
#ifndef _WIN32
    if (folder >= 0) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            *part = temporary_path_for(target);
            hold(*part, false);  // held before it exists: a signal between the two still removes it
            const int descriptor = openat(folder, name_in_folder(*part), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (descriptor >= 0) {
                if (FILE* file = fdopen(descriptor, mode)) return file;
                ::close(descriptor);
                unlinkat(folder, name_in_folder(*part), 0);
                temporary_release(*part);
                break;
            }
            const int failure = errno;
            temporary_release(*part);
            if (failure != EEXIST) break;
        }
        part->clear();
        return nullptr;
    }
#endif
    return temporary_create(target, mode, part);
}

bool temporary_remove(int folder, const std::string& part) {
    if (part.empty()) return true;
    temporary_release(part);
#ifndef _WIN32
    if (folder >= 0) return unlinkat(folder, name_in_folder(part), 0) == 0 || errno == ENOENT;
#else
    (void)folder;
#endif
    return std::remove(part.c_str()) == 0 || errno == ENOENT;
}
