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

// Streams samples behind a header with zero sizes, then goes back to write the real ones once the
// total is known. A file goes through wav_open, then wav_write as often as needed, then
// wav_complete or wav_finish; wav_abort gives it up. The first failure is kept in the shared
// WavWriter, stops further writes and makes completion fail.
constexpr int header_bytes = 44;
// 36 bytes of the header count towards the RIFF size, so the samples may take 4294967295 - 36 =
// 4294967259 bytes before that field overflows.
constexpr uint32_t largest_data_bytes = 0xFFFFFFFFu - (header_bytes - 8);  // RIFF sizes are 32 bits

void put_u16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put_u32(uint8_t* at, uint32_t value) {
    put_u16(at, value & 0xFFFF);
    put_u16(at + 2, value >> 16);
}

// Fills all 44 bytes. For 96000 data bytes the RIFF size is 96036, as it leaves out its own field
// and the tag before it.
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

// Reads errno, so it must come straight after the failed call. The first failure is kept because
// later ones often follow from it.
void fail(WavWriter& wav, const char* what) {
    if (wav.failure.empty()) wav.failure = std::string(what) + " " + in_quotes(wav.target_path) + ": " + std::strerror(errno);
}

void fail_with(WavWriter& wav, const std::string& message) {
    if (wav.failure.empty()) wav.failure = message;
}

// Each half is guarded, so it also serves after wav_complete has closed the stream but left the
// file.
void close_and_remove(WavWriter& wav) {
    if (wav.file) std::fclose(wav.file);
    wav.file = nullptr;
    if (!wav.part_path.empty()) std::remove(wav.part_path.c_str());
    wav.part_path.clear();
}

}  // namespace

bool wav_open(WavWriter& wav, const std::string& target_path, std::string* error) {
    // file is read before the reset, so a WavWriter must be zeroed (WavWriter{}) before its first
    // wav_open.
    if (wav.file) wav_abort(wav);
    wav = WavWriter{};
    wav.target_path = target_path;
    wav.file = temporary_create(wav.target_path, "wb", &wav.part_path);
    if (!wav.file) {
        if (error) *error = "cannot create a temporary file beside " + in_quotes(wav.target_path) + ": " + std::strerror(errno);
        return false;
    }
    uint8_t header[header_bytes];
    make_header(header, 0);  // sizes filled in by wav_complete
    if (std::fwrite(header, 1, header_bytes, wav.file) != header_bytes) {
        // The message is built before the cleanup, which clears part_path.
        if (error) *error = "cannot write " + in_quotes(wav.part_path) + ": " + std::strerror(errno);
        close_and_remove(wav);
        return false;
    }
    return true;
}

void wav_write(WavWriter& wav, const int16_t* samples, int count) {
    if (!wav.file || !wav.failure.empty() || count <= 0) return;
    // A call that would pass the limit is refused whole; 2ull keeps the sum in 64 bits.
    if (wav.data_bytes + 2ull * count > largest_data_bytes) {
        fail_with(wav, in_quotes(wav.target_path) + ": too long for a WAV file (4 GiB of samples)");
        return;
    }
    uint8_t bytes[2048];  // little-endian, whatever the host
    while (count > 0) {
        // 2500 samples go out as 1024, 1024 and 452.
        const int chunk = count < 1024 ? count : 1024;
        for (int i = 0; i < chunk; ++i) put_u16(bytes + 2 * i, static_cast<uint16_t>(samples[i]));
        if (std::fwrite(bytes, 2, chunk, wav.file) != static_cast<size_t>(chunk)) {
            fail(wav, "cannot write");
            return;
        }
        wav.data_bytes += 2ull * chunk;
        samples += chunk;
        count -= chunk;
    }
}

bool wav_complete(WavWriter& wav, std::string* error) {
    if (!wav.file) {
        if (error) *error = wav.failure.empty() ? "no WAV file is open" : wav.failure;
        return false;
    }
    uint8_t header[header_bytes];
    make_header(header, static_cast<uint32_t>(wav.data_bytes));
    if (wav.failure.empty() && std::fflush(wav.file) != 0) fail(wav, "cannot write");
    if (wav.failure.empty() && std::fseek(wav.file, 0, SEEK_SET) != 0) fail(wav, "cannot seek in");
    if (wav.failure.empty() && std::fwrite(header, 1, header_bytes, wav.file) != header_bytes) fail(wav, "cannot write");
    // fsync sees only what has left the stdio buffer, so the header is flushed first.
    if (wav.failure.empty() && std::fflush(wav.file) != 0) fail(wav, "cannot write");
    if (wav.failure.empty() && fsync(fileno(wav.file)) != 0 && errno != EINVAL) fail(wav, "cannot write");
    FILE* file = wav.file;
    // Cleared here so that close_and_remove below does not close the stream twice.
    wav.file = nullptr;
    if (std::fclose(file) != 0) fail(wav, "cannot close");
    if (!wav.failure.empty()) {
        if (error) *error = wav.failure;
        close_and_remove(wav);
        return false;
    }
    return true;
}

bool wav_finish(WavWriter& wav, std::string* error) {
    if (!wav_complete(wav, error)) return false;
    std::string refused;
    if (!output_commit(wav.part_path, wav.target_path, &refused)) {
        fail_with(wav, refused);
        if (error) *error = wav.failure;
        close_and_remove(wav);
        return false;
    }
    wav.part_path.clear();
    return true;
}

// A stored failure stays, so a later wav_complete still reports it.
void wav_abort(WavWriter& wav) { close_and_remove(wav); }
