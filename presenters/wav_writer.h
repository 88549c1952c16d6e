// SPDX-License-Identifier: MIT
#pragma once
// A streaming WAV file: 16-bit PCM, mono, 48 kHz. The samples go to a temporary
// file beside the target (presenters/temporary_file.h); wav_complete leaves it
// whole and on the disk for the outputs' commit, wav_finish renames it itself
// (a WAV on its own). A failed or interrupted run never leaves a broken file
// under the target's name.
#include <cstdint>
#include <cstdio>
#include <string>

struct WavWriter {
    FILE* file;               // the temporary file, null when none is open
    std::string target_path;  // the name it gets when complete
    std::string part_path;    // where it is written meanwhile
    uint64_t data_bytes;      // sample bytes written so far
    std::string failure;      // first write failure, empty while all is well
};

// Start the file; false with a message (path and reason) if it cannot be created.
bool wav_open(WavWriter& wav, const std::string& target_path, std::string* error);
// Append samples. A write failure is kept and reported by wav_complete.
void wav_write(WavWriter& wav, const int16_t* samples, int count);
// Fill in the RIFF sizes, flush to the disk (fsync) and close; the file stays at
// part_path. False with a message on any failure (the temporary file is then removed).
bool wav_complete(WavWriter& wav, std::string* error);
// wav_complete, then the rename to the target.
bool wav_finish(WavWriter& wav, std::string* error);
// Close and remove the temporary file; the target is left untouched.
void wav_abort(WavWriter& wav);
