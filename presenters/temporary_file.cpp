// SPDX-License-Identifier: MIT
#include "presenters/temporary_file.h"

#include <cerrno>
#include <random>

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
