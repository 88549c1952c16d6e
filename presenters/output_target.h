// SPDX-License-Identifier: MIT
#pragma once
// Where an output may go. Checked before the show starts, so that a refused target
// costs nothing and nothing is written:
//
//   absent, in a folder this user can write      -> created at the end, under this name
//   a regular file this user can write           -> replaced at the end
//   a symbolic link to such a file               -> that file is replaced; the link stays a link
//   a device, FIFO, socket, folder, a read-only
//   file, a missing or unwritable folder, a file
//   of another user in a sticky folder, a file
//   mounted on its own                           -> refused
//
// A target is known by what it is, not by how it is named: an existing file by
// its device and inode (a hard link, "./", /proc/self/fd/N, a link are all one
// file), a new one by its folder's device and inode and its name there.
//
// Before the show a trial in the target's folder makes a temporary file and
// renames it, and links the earlier file under a temporary name (the way back,
// should a later rename of the set fail): what could refuse the final renames
// refuses now. Before the renames, output_target_recheck looks again.
#include <string>
#include <sys/types.h>

struct OutputTarget {
    std::string given;     // as the user named it, for messages
    std::string path;      // where the finished file goes
    bool standard_output;  // "-": written to standard output (the trace only)
    bool exists;           // a file is there now: it is replaced
    dev_t device;          // the file's identity when it exists
    ino_t inode;
    dev_t folder_device;   // its folder's identity, and its name there
    ino_t folder_inode;
    std::string name;
};

// `option` names the option in messages ("--wav"). False with one line when refused.
bool output_target_check(const char* option, const std::string& given, bool allow_standard_output,
                         OutputTarget* target, std::string* error);
// A folder for many files (--snapshots): an existing folder this user can write, or
// a missing one whose parent folder can be written (it is made when the show starts).
bool output_folder_check(const char* option, const std::string& given, OutputTarget* target, std::string* error);
// The folder's identity and name only, without judging it: for telling two
// outputs apart before any of them is refused. False when it cannot be found.
bool output_target_identify(const std::string& given, bool allow_standard_output, OutputTarget* target);
// The two targets are one file, whatever their names.
bool output_targets_same(const OutputTarget& a, const OutputTarget& b);
// Just before the renames: the target is still what the check found (absent or
// a regular file, never a link or anything else), in the same folder, still
// writable. False with a message otherwise.
bool output_target_recheck(const OutputTarget& target, std::string* error);
// Renames the finished temporary file `part` to `path`, once `path` is still
// absent or a regular file. False with a message otherwise; `part` is then left for the caller.
bool output_commit(const std::string& part, const std::string& path, std::string* error);
// "a folder", "a FIFO", "a regular file", ...: the kind of thing `path` names, without following a link.
std::string output_kind_of(const std::string& path);
