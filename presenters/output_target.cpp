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
#include "presenters/temporary_file.h"

namespace {

// Decides whether a path the user named can take an output, and later moves the finished file
// there by rename. The checks resolve a link, test the folder and whatever already has the name,
// and for a file make a trial run. They then fill an OutputTarget with device and inode numbers,
// which the comparison and the recheck read instead of trusting names. A caller goes through
// check, recheck and commit in that order. Helpers hand back a bare reason, empty when there is no
// objection, and the checks put the option and the path in front of it.
const char* kind_of(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "neither a file nor a folder";
}

// Works on the text alone: "a.wav" gives ".", "/a.wav" gives "/", "out/a.wav" gives "out". A
// trailing slash would make "out/" its own folder, so callers strip or refuse it first.
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_in_folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string refusal(const char* option, const std::string& given, const std::string& why) {
    return std::string(option) + " " + in_quotes(given) + ": " + why;
}

// Links resolved: where the file really goes, so that a link stays a link.
// Follows /proc/self/fd/N to the file that descriptor has open.
bool resolve(const std::string& given, std::string* path, std::string* why) {
    *path = given;
    struct stat info {};
    // Anything but a link keeps the path as given, and so does a failed lstat: the caller's own
    // stat then tells an absent file from an unreachable one.
    if (lstat(given.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    char resolved[PATH_MAX];
    if (realpath(given.c_str(), resolved)) {
        *path = resolved;
        return true;
    }
    // ENOENT may just mean that the link's target is not made yet, which is worked out below.
    // Other errors, such as a loop of links, are refused.
    if (errno != ENOENT) {
        *why = std::string("a link to nothing usable: ") + std::strerror(errno);
        return false;
    }
#ifdef _WIN32
    *why = std::string("a link to nothing usable: ") + std::strerror(errno);
    return false;
#else
    // A link to a new file in an existing folder: that new file.
    char target[PATH_MAX];
    // readlink does not end the text with a zero byte, so the string below is built from the
    // returned length.
    const ssize_t length = readlink(given.c_str(), target, sizeof target - 1);
    if (length <= 0) {
        *why = std::string("a link to nothing usable: ") + std::strerror(errno);
        return false;
    }
    std::string pointed(target, static_cast<size_t>(length));
    // A relative link counts from the folder holding the link, not from the working directory:
    // "out/a.wav" pointing to "../b.wav" becomes "out/../b.wav".
    if (pointed[0] != '/') pointed = folder_of(given) + "/" + pointed;
    // realpath needs its whole argument to exist, so the folder alone is resolved and the new
    // file's name is put back after it.
    if (!realpath(folder_of(pointed).c_str(), resolved)) {
        *why = std::string("a link to nothing usable: ") + std::strerror(errno);
        return false;
    }
    *path = std::string(resolved) + "/" + name_in_folder(pointed);
    return true;
#endif
}

// The identity of `path` and of its folder; false when the folder cannot be found.
bool identify(const std::string& path, OutputTarget* target) {
    target->path = path;
    target->name = name_in_folder(path);
    struct stat info {};
    target->exists = lstat(path.c_str(), &info) == 0;
    // Device and inode mean something only when `exists` is set; output_targets_same tests that
    // before comparing them.
    if (target->exists) target->device = info.st_dev, target->inode = info.st_ino;
    struct stat folder {};
    // stat, not lstat: a folder reached through a link gets the identity of the real folder, so
    // both ways of naming it compare equal.
    if (stat(folder_of(path).c_str(), &folder) != 0) return false;
    target->folder_device = folder.st_dev;
    target->folder_inode = folder.st_ino;
    return true;
}

// The folder must exist and take new files from this user.
bool writable_folder(const char* option, const std::string& given, const std::string& folder, std::string* error) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        *error = refusal(option, given, "the folder " + in_quotes(folder) + " does not exist");
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = refusal(option, given, in_quotes(folder) + " is " + kind_of(info.st_mode) + ", not a folder");
        return false;
    }
    // Adding or renaming an entry takes both write and search permission on the folder.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        *error = refusal(option, given, "cannot write in the folder " + in_quotes(folder) + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

// What a rename onto the existing regular file `path` needs beyond a writable
// folder: the kernel's sticky-folder rule, and the same file system as the folder.
std::string cannot_replace(const std::string& path, const struct stat& file) {
    struct stat folder {};
    if (stat(folder_of(path).c_str(), &folder) != 0) return std::strerror(errno);
#ifndef _WIN32
    const uid_t me = geteuid();
    // In a sticky folder, root, the file's owner and the folder's owner may replace a file. In a
    // root-owned one, user 1000 can replace their own file but not that of user 1001.
    if ((folder.st_mode & S_ISVTX) && me != 0 && file.st_uid != me && folder.st_uid != me)
        return "cannot replace it: it belongs to another user in a sticky folder";
    if (file.st_dev != folder.st_dev) return "cannot replace it: it is mounted on its own, a rename cannot reach it";
#else
    (void)file;
#endif
    // A rename does not ask for write permission on the file it replaces, so without this test a
    // read-only file would be overwritten.
    if (access(path.c_str(), W_OK) != 0) return std::string("cannot replace it: ") + std::strerror(errno);
    return {};
}

// The trial: a temporary file made and renamed in the folder, and the earlier
// file linked under a temporary name (the way back), each removed again.
std::string trial(const std::string& path, bool exists) {
    std::string part;
    FILE* file = temporary_create(path, "wb", &part);
    if (!file) return std::string("cannot create a file beside it: ") + std::strerror(errno);
    std::fclose(file);
    // A second temporary name, so that the trial rename does not touch `path` itself.
    const std::string renamed = temporary_path_for(path);
    std::string why;
    if (std::rename(part.c_str(), renamed.c_str()) != 0) {
        // The reason is put together before the clean-up, whose own calls could change errno.
        why = std::string("cannot rename a file beside it: ") + std::strerror(errno);
        temporary_remove(-1, part);
        return why;
    }
    temporary_release(part);
    // After the rename the trial file exists under its new name, so it is removed there and not as
    // `part`.
    std::remove(renamed.c_str());
#ifndef _WIN32
    if (exists) {
        const std::string keep = temporary_path_for(path);
        // A hard link adds a name without copying or changing the file. A file system without hard
        // links is found out here, before the show.
        if (link(path.c_str(), keep.c_str()) != 0)
            return std::string("cannot keep the earlier file under a second name until the new one is in place: ") +
                   std::strerror(errno);
        // Drops the second name; the data stays under `path`.
        unlink(keep.c_str());
    }
#else
    (void)exists;
#endif
    return {};
}

}  // namespace

// Any failed lstat reads as "nothing", not just an absent path.
std::string output_kind_of(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return "nothing";
    return kind_of(info.st_mode);
}

// Unlike output_target_check it accepts trailing slashes, since output_folder_check passes folder
// names through it. On false, `target` may be filled only in part.
bool output_target_identify(const std::string& given, bool allow_standard_output, OutputTarget* target) {
    *target = OutputTarget{};
    target->given = given;
    // Where standard output is not allowed, "-" is an ordinary file name in the working directory.
    if (given == "-" && allow_standard_output) {
        target->standard_output = true;
        struct stat info {};  // a file behind standard output is that file
        // With standard output redirected to a file, another output naming that file has the same
        // device and inode and is recognised as the same. A terminal or pipe leaves `exists`
        // false.
        if (fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode))
            target->exists = true, target->device = info.st_dev, target->inode = info.st_ino;
        return true;
    }
    // "snaps//" becomes "snaps", so that folder and name split correctly; "/" alone is kept.
    std::string trimmed = given, path, why;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    if (given.empty() || !resolve(trimmed, &path, &why)) return false;
    return identify(path, target);
}

bool output_target_check(const char* option, const std::string& given, bool allow_standard_output,
                         OutputTarget* target, std::string* error) {
    *target = OutputTarget{};
    target->given = given;
    // Must come before given.back(), which is undefined on an empty string.
    if (given.empty()) {
        *error = std::string(option) + ": the file name is empty";
        return false;
    }
    if (given == "-" && allow_standard_output) return output_target_identify(given, true, target);
    if (given.back() == '/') {
        *error = refusal(option, given, "names a folder, not a file");
        return false;
    }
    std::string path, why;
    if (!resolve(given, &path, &why)) {
        *error = refusal(option, given, why);
        return false;
    }
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        // A rename puts a new file in place of the name instead of writing into what is there, so
        // a device such as /dev/null would itself be replaced.
        if (!S_ISREG(info.st_mode)) {
            *error = refusal(option, given, std::string("is ") + kind_of(info.st_mode) + "; give a regular file or a new name");
            return false;
        }
        if (!writable_folder(option, given, folder_of(path), error)) return false;
        why = cannot_replace(path, info);
        // The trial touches the disk, so it runs once the plain tests have found no objection.
        if (why.empty()) why = trial(path, true);
        if (!why.empty()) {
            *error = refusal(option, given, why);
            return false;
        }
        identify(path, target);
        target->given = given;
        return true;
    }
    // errno is still that of the stat above, as its success branch returns. ENOENT covers a
    // missing folder too, which writable_folder reports next.
    if (errno != ENOENT) {
        *error = refusal(option, given, std::strerror(errno));
        return false;
    }
    if (!writable_folder(option, given, folder_of(path), error)) return false;
    why = trial(path, false);
    if (!why.empty()) {
        *error = refusal(option, given, why);
        return false;
    }
    identify(path, target);
    target->given = given;
    return true;
}

// No trial is made here. For a missing "shots/run1" the parent "shots" must exist and be writable;
// a second missing level is refused.
bool output_folder_check(const char* option, const std::string& given, OutputTarget* target, std::string* error) {
    *target = OutputTarget{};
    target->given = given;
    if (given.empty()) {
        *error = std::string(option) + ": the folder name is empty";
        return false;
    }
    std::string trimmed = given;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    struct stat info {};
    if (stat(trimmed.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            *error = refusal(option, given, std::string("is ") + kind_of(info.st_mode) + ", not a folder");
            return false;
        }
        if (!writable_folder(option, given, trimmed, error)) return false;
    } else if (errno != ENOENT) {
        *error = refusal(option, given, std::strerror(errno));
        return false;
    } else if (!writable_folder(option, given, folder_of(trimmed), error)) {
        return false;
    }
    // An existing folder is recorded by its own identity, a missing one by its parent's identity
    // and its name.
    output_target_identify(given, false, target);
    return true;
}

bool output_targets_same(const OutputTarget& a, const OutputTarget& b) {
    if (a.exists && b.exists && a.device == b.device && a.inode == b.inode) return true;
    // Standard output has no folder identity or name, so the comparison below would have nothing
    // real to compare.
    if (a.standard_output || b.standard_output) return false;
    // Matches files not made yet: "a.wav" and "./a.wav" share the folder's inode and the name
    // "a.wav".
    return a.folder_device == b.folder_device && a.folder_inode == b.folder_inode && a.name == b.name;
}

// Meant for named files: a standard-output target has an empty path and no folder identity to
// match, and an existing folder fails the regular-file test.
bool output_target_recheck(const OutputTarget& target, std::string* error) {
    const std::string folder = folder_of(target.path);
    struct stat info {};
    // If "out" was moved away and a new "out" made, the name still resolves but the inode differs.
    // `info` is read only after stat has succeeded.
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_dev != target.folder_device ||
        info.st_ino != target.folder_inode) {
        *error = "the folder " + in_quotes(folder) + " of " + in_quotes(target.given) +
                 " was moved or replaced during the show; nothing was kept";
        return false;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        *error = "cannot write in the folder " + in_quotes(folder) + " any more: " + std::strerror(errno) + "; nothing was kept";
        return false;
    }
    if (lstat(target.path.c_str(), &info) != 0) return true;  // absent: made by the rename
    // lstat does not follow links, so a link put here since the check is refused too. The file's
    // own inode is not compared: another regular file passes if it can be replaced.
    if (!S_ISREG(info.st_mode)) {
        *error = in_quotes(target.path) + " became " + kind_of(info.st_mode) + " during the show; nothing was kept";
        return false;
    }
    const std::string why = cannot_replace(target.path, info);
    if (!why.empty()) {
        *error = in_quotes(target.path) + ": " + why + " (changed during the show); nothing was kept";
        return false;
    }
    return true;
}

bool output_commit(const std::string& part, const std::string& path, std::string* error) {
    struct stat info {};
    // Looked at once more right before the rename, which would otherwise replace a link itself and
    // not the file behind it. A failed lstat goes on to the rename, whose own error is then
    // reported.
    if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        *error = in_quotes(path) + " became " + kind_of(info.st_mode) + " during the show; not replaced";
        return false;
    }
    // Within one file system the rename swaps the file in one step, so readers find the old file
    // or the finished one. Across file systems it fails, so `part` has to lie on the same one as
    // `path`.
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        *error = "cannot rename " + in_quotes(part) + " to " + in_quotes(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
