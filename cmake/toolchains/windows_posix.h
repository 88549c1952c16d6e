// SPDX-License-Identifier: MIT
// Forced into every translation unit of the MinGW build (-include): the few
// POSIX calls the output code uses, in their Windows forms. Windows has no
// symbolic links or sockets a path could name here, so those tests are false.
#pragma once
#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <signal.h>
#include <string.h>

// Signals Windows never raises: handlers for them are asked for and refused.
#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SIGPIPE
#define SIGPIPE 13
#endif
#ifndef SIGXFSZ
#define SIGXFSZ 25
#endif
#ifndef S_ISLNK
#define S_ISLNK(mode) 0
#endif
#ifndef S_ISSOCK
#define S_ISSOCK(mode) 0
#endif
#ifdef __cplusplus
inline int fsync(int fd) { return _commit(fd); }
inline int lstat(const char* path, struct stat* info) { return stat(path, info); }
inline char* realpath(const char* path, char* resolved) { return _fullpath(resolved, path, 260); }
// Files open in binary mode unless asked otherwise, as on POSIX: the trace keeps
// the same bytes (no CR before each LF).
#include <fcntl.h>
inline const int posix_binary_files = (_fmode = _O_BINARY, 0);
inline const char* sigabbrev_np(int) { return nullptr; }
// The POSIX mkdir's mode has no meaning for a Windows folder.
inline int mkdir(const char* path, int /*mode*/) { return _mkdir(path); }
#endif
#endif
