// SPDX-License-Identifier: MIT
#include "presenters/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "presenters/printable.h"

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string refusal(const char* option, const std::string& given, const std::string& why) {
    return std::string(option) + " " + in_quotes(given) + ": " + why;
}

// The folder must exist and take new files from this user.
bool writable_folder(const char* option, const std::string& given, const std::string& folder, struct stat* info,
                     std::string* error) {
    if (stat(folder.c_str(), info) != 0) {
        *error = refusal(option, given, "the folder " + in_quotes(folder) + " does not exist");
        return false;
    }
    if (!S_ISDIR(info->st_mode)) {
        *error = refusal(option, given, in_quotes(folder) + " is not a folder");
        return false;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        *error = refusal(option, given, "cannot write in the folder " + in_quotes(folder) + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

bool output_target_check(const char* option, const std::string& given, bool allow_standard_output,
                         OutputTarget* target, std::string* error) {
    *target = OutputTarget{};
    target->given = given;
    if (given.empty()) {
        *error = std::string(option) + ": the file name is empty";
        return false;
    }
    if (given == "-" && allow_standard_output) {
        target->standard_output = true;
        return true;
    }
    if (given.back() == '/') {
        *error = refusal(option, given, "names a folder, not a file");
        return false;
    }
    target->path = given;
    struct stat info {};
    if (lstat(given.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // Written where the link points, so that the link stays a link.
        char resolved[PATH_MAX];
        if (!realpath(given.c_str(), resolved)) {
            *error = refusal(option, given, std::string("a link to nothing usable: ") + std::strerror(errno));
            return false;
        }
        target->path = resolved;
    }
    if (stat(target->path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            *error = refusal(option, given, std::string("is ") + kind_of(info.st_mode) + "; give a regular file or a new name");
            return false;
        }
        if (access(target->path.c_str(), W_OK) != 0) {
            *error = refusal(option, given, std::string("cannot replace it: ") + std::strerror(errno));
            return false;
        }
        target->device = info.st_dev;
        target->inode = info.st_ino;
        struct stat folder {};
        return writable_folder(option, given, folder_of(target->path), &folder, error);
    }
    if (errno != ENOENT) {
        *error = refusal(option, given, std::strerror(errno));
        return false;
    }
    if (!writable_folder(option, given, folder_of(target->path), &info, error)) return false;
    target->device = info.st_dev;
    target->inode = info.st_ino;
    target->name = target->path.substr(target->path.rfind('/') == std::string::npos ? 0 : target->path.rfind('/') + 1);
    return true;
}

bool output_folder_check(const char* option, const std::string& given, OutputTarget* target, std::string* error) {
    *target = OutputTarget{};
    target->given = given;
    target->path = given;
    if (given.empty()) {
        *error = std::string(option) + ": the folder name is empty";
        return false;
    }
    struct stat info {};
    if (stat(given.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            *error = refusal(option, given, std::string("is ") + kind_of(info.st_mode) + ", not a folder");
            return false;
        }
        return writable_folder(option, given, given, &info, error);
    }
    if (errno != ENOENT) {
        *error = refusal(option, given, std::strerror(errno));
        return false;
    }
    std::string trimmed = given;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return writable_folder(option, given, folder_of(trimmed), &info, error);
}

bool output_targets_same(const OutputTarget& a, const OutputTarget& b) {
    if (a.standard_output || b.standard_output) return a.standard_output && b.standard_output;
    return a.device == b.device && a.inode == b.inode && a.name == b.name;
}

bool output_commit(const std::string& part, const std::string& path, std::string* error) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        *error = in_quotes(path) + " became " + (S_ISLNK(info.st_mode) ? "a link" : kind_of(info.st_mode)) +
                 " during the show; not replaced";
        return false;
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        *error = "cannot rename " + in_quotes(part) + " to " + in_quotes(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
