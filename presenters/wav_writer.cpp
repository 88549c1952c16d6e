// SPDX-License-Identifier: MIT
#include "presenters/wav_writer.h"

#include "presenters/output_target.h"
#include "presenters/printable.h"
#include "presenters/temporary_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "units/frame.h"

namespace {

// 12 bytes of RIFF and WAVE, 24 of the fmt chunk, 8 of the data chunk's name and size.
constexpr int header_bytes = 44;
// The RIFF size leaves out its own first 8 bytes, so it is the data plus 36: at most 4294967259
// data bytes keep it within 32 bits.
constexpr uint32_t largest_data_bytes = 0xFFFFFFFFu - (header_bytes - 8);  // RIFF sizes are 32 bits

// Low byte first; bits above the 16th are dropped. 48000 (0xBB80) becomes 80 BB.
void put_u16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put_u32(uint8_t* at, uint32_t value) {
    put_u16(at, value & 0xFFFF);
    put_u16(at + 2, value >> 16);
}

void make_header(uint8_t* header, uint32_t data_bytes) {
    constexpr uint32_t channels = 1, bits = 16, block_align = channels * bits / 8;
    std::memcpy(header, "RIFF", 4);
    put_u32(header + 4, header_bytes - 8 + data_bytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put_u32(header + 16, 16);  // fmt chunk size
    put_u16(header + 20, 1);   // PCM
    put_u16(header + 22, channels);
    put_u32(header + 24, audio_rate);
    put_u32(header + 28, audio_rate * block_align);  // bytes per second
    put_u16(header + 32, block_align);
    put_u16(header + 34, bits);
    std::memcpy(header + 36, "data", 4);
    put_u32(header + 40, data_bytes);
}

}  // namespace

bool wav_open(WavWriter& wav, const OutputTarget& target, int folder, std::string* error) {
    wav = WavWriter{};
    if (!output_file_open(wav.out, target, folder, "wb", error)) return false;
    uint8_t header[header_bytes];
    make_header(header, 0);  // sizes filled in by wav_complete
    // Even with its sizes still zero the header must go out now: it takes up the first 44 bytes,
    // so the samples land behind it.
    if (!output_file_write(wav.out, header, header_bytes)) {
        *error = wav.out.failure;
        // The discard has a string of its own, so *error keeps the write failure that caused it.
        std::string left;
        output_file_discard(wav.out, &left);
        return false;
    }
    return true;
}

void wav_write(WavWriter& wav, const int16_t* samples, int count) {
    if (!wav.out.failure.empty() || count <= 0) return;
    // Checked in 64 bits before anything is written: a block that does not fit is refused whole.
    // This also keeps data_bytes small enough for the 32-bit cast in wav_complete.
    if (wav.data_bytes + 2ull * count > largest_data_bytes) {
        wav.out.failure = in_quotes(wav.out.target.given) + ": too long for a WAV file (4 GiB of samples)";
        return;
    }
    uint8_t bytes[2048];  // little-endian, whatever the host
    while (count > 0) {
        const int chunk = count < 1024 ? count : 1024;
        // The cast keeps the two's complement bits: -2 becomes 0xFFFE, stored as FE FF.
        for (int i = 0; i < chunk; ++i) put_u16(bytes + 2 * i, static_cast<uint16_t>(samples[i]));
        if (!output_file_write(wav.out, bytes, 2 * static_cast<size_t>(chunk))) return;
        // Counted only after the chunk was written, so a failed one is not included.
        wav.data_bytes += 2ull * chunk;
        samples += chunk;
        count -= chunk;
    }
}

bool wav_complete(WavWriter& wav, std::string* error) {
    uint8_t header[header_bytes];
    make_header(header, static_cast<uint32_t>(wav.data_bytes));
    // Back to the start, so that the header with the real size replaces the placeholder from
    // wav_open. An earlier failure is kept, not overwritten by a later one.
    if (wav.out.file && wav.out.failure.empty() && (std::fflush(wav.out.file) != 0 || std::fseek(wav.out.file, 0, SEEK_SET) != 0))
        wav.out.failure = "cannot write " + in_quotes(wav.out.target.given) + ": " + std::strerror(errno);
    output_file_write(wav.out, header, header_bytes);
    return output_file_finish(wav.out, error);
}
