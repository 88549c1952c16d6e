// SPDX-License-Identifier: MIT
#pragma once
// Where an output may go. Checked before the show starts, so that a refused target
// costs nothing and nothing is written:
//
//   absent, in a folder this user can write      -> created at the end, under this name
//   a regular file this user can write           -> replaced at the end
//   a symbolic link to such a file               -> that file is replaced; the link stays a link
//   a device, FIFO, socket, folder, a read-only
//   file, a missing or unwritable folder         -> refused
//
// The finished file is renamed onto the target only after a second look, so a
// target swapped for something else during the show is refused then too.
#include <string>
#include <sys/types.h>

struct OutputTarget {
    std::string given;     // as the user named it, for messages
    std::string path;      // where the finished file goes
    bool standard_output;  // "-": written to standard output (the trace only)
    dev_t device;          // the file's identity, or its folder's when it does not exist yet
    ino_t inode;
    std::string name;      // "" when the file exists; its name in that folder otherwise
};

// `option` names the option in messages ("--wav"). False with one line when refused.
bool output_target_check(const char* option, const std::string& given, bool allow_standard_output,
                         OutputTarget* target, std::string* error);
// A folder for many files (--snapshots): an existing folder this user can write, or
// a missing one whose parent folder can be written (it is made when the show starts).
bool output_folder_check(const char* option, const std::string& given, OutputTarget* target, std::string* error);
// The two targets are one file, whatever their names (links, "./", hard links).
bool output_targets_same(const OutputTarget& a, const OutputTarget& b);
// Renames the finished temporary file `part` to `path`, once `path` is still
// absent or a regular file. False with a message otherwise; `part` is then left for the caller.
bool output_commit(const std::string& part, const std::string& path, std::string* error);
