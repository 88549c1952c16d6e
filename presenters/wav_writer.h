// SPDX-License-Identifier: MIT
#pragma once
// A streaming WAV file: 16-bit PCM, mono, 48 kHz. The samples go to a temporary
// file beside the target (".<name>.part-<pid>"), which is renamed to the target
// only when complete, so a failed or interrupted run never leaves a broken file
// under the target's name. One file at a time.
#include <cstdint>
#include <string>

// Start the file; false with a message (path and reason) if it cannot be created.
bool wav_open(const char* target_path, std::string* error);
// Append samples. A write failure is kept and reported by wav_finish.
void wav_write(const int16_t* samples, int count);
// Fill in the RIFF sizes, close, and rename to the target; false with a message
// on any failure, in which case the temporary file is removed.
bool wav_finish(std::string* error);
// Close and remove the temporary file; the target is left untouched.
void wav_abort();
