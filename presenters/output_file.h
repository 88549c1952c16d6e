// SPDX-License-Identifier: MIT
#pragma once
// One output file on its way to its target, after git's tempfile and lockfile:
// written under a temporary name beside the target (temporary_file.h), in the
// target's folder as it was held open when the show began, and renamed over the
// target only when the whole set of a run is complete.
//
//           open               finish               commit (the set)
//   made ─────────► writing ─────────► finished ──────────────────► committed
//    │                 │                   │
//    │                 └───── discard ─────┤   any failure on the way ends here too
//    └──────────────── discard ────────────┴─────────────────────► discarded
//
//   made       nothing on the disk yet
//   writing    the part exists; `file` is open (a writer that opens the part by
//              its name, the recorder, has it closed)
//   finished   the part is whole, on the disk (fsync) and closed
//   committed  the part is the target now
//   discarded  the part is removed (one that cannot be is named by the discard)
//
// A set is committed all or none (output_files_commit): every target looked at
// again; each earlier file linked under a temporary name; the renames; should one
// fail, the files already replaced are put back from those links and the new ones
// removed. After any failure every earlier file is byte for byte what it was.
#include <cstddef>
#include <cstdio>
#include <string>

#include "presenters/output_target.h"

enum class OutputFileState { made, writing, finished, committed, discarded };

struct OutputFile {
    OutputFileState state = OutputFileState::made;
    OutputTarget target;    // where it goes, as checked before the show
    int folder = -1;        // the target's folder, held open by the caller (-1: by its path)
    std::string part;       // the temporary file, "" until open
    FILE* file = nullptr;   // while writing
    std::string failure;    // the first write that failed, for finish to say
};

// made -> writing: the part created exclusively in `folder` (fopen's `mode`,
// "wb" or "w"). False with one line when the folder takes no new file.
bool output_file_open(OutputFile& out, const OutputTarget& target, int folder, const char* mode, std::string* error);
// The same, the part closed at once: for a writer that opens it by its name.
bool output_file_make(OutputFile& out, const OutputTarget& target, int folder, std::string* error);
// Appends bytes; a failure is kept for finish. False once anything was lost.
bool output_file_write(OutputFile& out, const void* bytes, size_t count);
// writing -> finished: flushed, on the disk and closed. False with one line
// (the state then discarded, the part removed) when anything written was lost.
bool output_file_finish(OutputFile& out, std::string* error);
// Any state but committed -> discarded: closed and the part removed. False when
// the part stays on the disk: its name is then added to *left ("" or a list).
bool output_file_discard(OutputFile& out, std::string* left);

// The steps of a commit, in order, each once for each file (put_back only on
// the way back after a failed rename). A hook sees every step before it is
// taken and may make it fail as the system would (an errno; 0 lets it go on):
// the tests' way to fail a rename or to change a target just before it is
// looked at again.
enum class CommitStep { recheck, keep_earlier, rename, put_back };
struct CommitHook {
    int (*before)(CommitStep step, size_t index, void* context);
    void* context;
};

// finished -> committed, every file of the set or none (see above). False with
// one line when nothing was kept: every file is then discarded.
bool output_files_commit(OutputFile* const* files, size_t count, std::string* error, const CommitHook* hook = nullptr);
