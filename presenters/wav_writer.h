// SPDX-License-Identifier: MIT
#pragma once
// A streaming WAV file: 16-bit PCM, mono, 48 kHz, written as one output file
// (presenters/output_file.h): the set it belongs to renames or discards it.
#include <cstdint>
#include <string>

#include "presenters/output_file.h"

struct WavWriter {
    OutputFile out;
    uint64_t data_bytes;  // sample bytes written so far
};

// Starts the file; false with one line (path and reason) when it cannot be created.
bool wav_open(WavWriter& wav, const OutputTarget& target, int folder, std::string* error);
// Appends samples. A write failure is kept and reported by wav_complete.
void wav_write(WavWriter& wav, const int16_t* samples, int count);
// Fills in the RIFF sizes and finishes the file (output_file_finish). False
// with one line on any failure (the temporary file is then removed).
bool wav_complete(WavWriter& wav, std::string* error);
