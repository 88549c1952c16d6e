// SPDX-License-Identifier: MIT
#include "presenters/temporary_file.h"

#include <unistd.h>

std::string temporary_path_for(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + ".part-" + std::to_string(static_cast<long>(getpid()));
}
