// SPDX-License-Identifier: MIT
#include "presenters/temporary_file.h"

#include <cerrno>
#include <cstdio>
#include <random>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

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
        if (FILE* file = std::fopen(part->c_str(), exclusive.c_str())) return file;
        if (errno != EEXIST) break;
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
            const int descriptor = openat(folder, name_in_folder(*part), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (descriptor >= 0) {
                if (FILE* file = fdopen(descriptor, mode)) return file;
                ::close(descriptor);
                unlinkat(folder, name_in_folder(*part), 0);
                break;
            }
            if (errno != EEXIST) break;
        }
        part->clear();
        return nullptr;
    }
#endif
    return temporary_create(target, mode, part);
}

bool temporary_remove(int folder, const std::string& part) {
    if (part.empty()) return true;
#ifndef _WIN32
    if (folder >= 0) return unlinkat(folder, name_in_folder(part), 0) == 0 || errno == ENOENT;
#else
    (void)folder;
#endif
    return std::remove(part.c_str()) == 0 || errno == ENOENT;
}
