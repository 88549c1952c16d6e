// SPDX-License-Identifier: MIT
#pragma once
// Every output is written under a temporary name beside its target and renamed
// only when the whole set is complete, so a failed or interrupted run never
// leaves a broken file under the target's name: "DIR/.vorlan.part-XXXXXXXXXXXX".
//
// The name is short and fixed in length (25 bytes), whatever the target's: any
// target whose name is legal in its folder can have one. Its random part comes
// from the system's random source, and the caller creates the file exclusively
// ("x" or O_EXCL), so a leftover of a killed run, or a file planted there, is
// never opened, followed or removed: the next run simply picks another name.
#include <cstdio>
#include <string>

// A fresh name in the folder of `target` (the folder part as given, "" for the
// current one). Not created: open it with O_EXCL and ask again on EEXIST.
std::string temporary_path_for(const std::string& target);
// Creates a fresh temporary file beside `target`, exclusively, and opens it with
// fopen's `mode` ("wb", "w"); its name goes to *part. Null with errno set when
// the folder takes no new file.
FILE* temporary_create(const std::string& target, const char* mode, std::string* part);
// The same inside the folder held open as `folder` (a descriptor; -1: by the
// path, as above): a folder moved away and replaced during the show still gets
// the file, where the commit finds it and the discard removes it.
FILE* temporary_create_in(int folder, const std::string& target, const char* mode, std::string* part);
// Removes a temporary file made by either, through `folder` when it is held open.
// False when it is still there (errno says why).
bool temporary_remove(int folder, const std::string& part);
// Every temporary file made by the two above is held, with the folders given to
// temporary_hold_folder, until it is removed by temporary_remove or given up by
// temporary_release (once renamed to its target): after git's tempfile.c, a
// signal that must end the program at once removes them on its way out.
void temporary_hold_folder(const std::string& folder);  // removed when empty, after the files
void temporary_release(const std::string& path);
// Removes every file held, then every folder held that is empty: safe in a
// signal handler (only unlink and rmdir of names kept in fixed arrays).
void temporary_remove_held();
// The prefix every temporary name starts with, for the tools that look for leftovers.
constexpr const char* temporary_prefix = ".vorlan.part-";
