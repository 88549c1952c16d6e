// SPDX-License-Identifier: MIT
#include "show/moment.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

namespace {

// A section is copied as bytes and put back over a live value: its type must
// be trivially copyable, which each entry asserts of what its `where` returns.
template <typename Where, typename Bytes>
constexpr MomentSection section(const char* name, Where, Bytes, void (*pack)(const unsigned char*, unsigned char*, size_t) = nullptr,
                                void (*unpack)(const unsigned char*, unsigned char*, size_t) = nullptr) {
    using Value = std::remove_pointer_t<decltype(Where{}(std::declval<Show&>()))>;
    static_assert(std::is_trivially_copyable_v<Value>, "a moment's section is copied as bytes");
    // The lambdas capture nothing, so they can be created afresh from their types here and the
    // results stored as plain function pointers.
    return MomentSection{name, [](Show& show) { return reinterpret_cast<unsigned char*>(Where{}(show)); },
                         [](const Show& show) { return static_cast<size_t>(Bytes{}(show)); }, pack, unpack};
}

// Only the first `known` entries of the sweep arrays belong to a moment; this count sizes all
// three of their sections.
size_t sweep_passes(const Show& show) { return static_cast<size_t>(show.state.sweep_memo.known); }

// The frame buffer's pixel values are 0..3: four to a byte in a moment.
constexpr size_t frame_buffer_bytes = sizeof(Screen::pixels);
static_assert(offsetof(Screen, pixels) == 0 && frame_buffer_bytes % 4 == 0);

// `bytes` counts packed bytes, each taking four pixels, the first in the lowest two bits. Pixels
// 1, 2, 3, 0 become 1 + 8 + 48 + 0 = 57. A value above 3 would spill into its neighbour's bits.
void pack_pixels(const unsigned char* pixels, unsigned char* out, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i, pixels += 4)
        out[i] = static_cast<unsigned char>(pixels[0] | pixels[1] << 2 | pixels[2] << 4 | pixels[3] << 6);
}

// The reverse: 57 gives 57 & 3 = 1, then 14 & 3 = 2, 3 & 3 = 3 and 57 >> 6 = 0.
void unpack_pixels(const unsigned char* in, unsigned char* pixels, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i, pixels += 4) {
        const unsigned char four = in[i];
        pixels[0] = four & 3, pixels[1] = four >> 2 & 3, pixels[2] = four >> 4 & 3, pixels[3] = four >> 6;
    }
}

// The machine is saved as three adjoining ranges: up to the screen, the pixels, and from here to
// machine_state_bytes. The assertion below makes sure no gap lies between the last two.
constexpr size_t after_frame_buffer = offsetof(Machine, screen) + frame_buffer_bytes;
static_assert(after_frame_buffer == offsetof(Machine, screen.graphics_mode), "the frame buffer is the screen's first field");

}  // namespace

// In order: a section's size may depend on those before it (the sweep's
// passes on `known`), which a restore has put back by then.
const MomentSection moment_sections[] = {
    section("machine", [](Show& s) { return &s.machine; }, [](const Show&) { return offsetof(Machine, screen); }),
    section("frame buffer", [](Show& s) { return &s.machine.screen.pixels; },
            [](const Show&) { return frame_buffer_bytes / 4; }, pack_pixels, unpack_pixels),
    section("machine, after the frame buffer", [](Show& s) { return &s.machine.screen.graphics_mode; },
            [](const Show&) { return machine_state_bytes - after_frame_buffer; }),
    section("variables", [](Show& s) { return &s.state.vars; }, [](const Show&) { return sizeof(ShowVariables); }),
    section("sweep curve", [](Show& s) { return &s.state.sweep_memo.curve; },
            [](const Show&) { return sizeof(SweepMemo::curve); }),
    section("sweep passes known", [](Show& s) { return &s.state.sweep_memo.known; },
            [](const Show&) { return sizeof(SweepMemo::known); }),
    section("sweep x", [](Show& s) { return &s.state.sweep_memo.x; },
            [](const Show& s) { return sweep_passes(s) * sizeof s.state.sweep_memo.x[0]; }),
    section("sweep y", [](Show& s) { return &s.state.sweep_memo.y; },
            [](const Show& s) { return sweep_passes(s) * sizeof s.state.sweep_memo.y[0]; }),
    section("sweep cost", [](Show& s) { return &s.state.sweep_memo.cost; },
            [](const Show& s) { return sweep_passes(s) * sizeof s.state.sweep_memo.cost[0]; }),
};
const int moment_section_count = static_cast<int>(std::size(moment_sections));

namespace {

// For a packed section `bytes` is the packed size, not the size of the live value.
void save_section(const MomentSection& s, Show& show, unsigned char* out, size_t bytes) {
    if (s.pack)
        s.pack(s.at(show), out, bytes);
    else
        std::memcpy(out, s.at(show), bytes);
}

void restore_section(const MomentSection& s, Show& show, const unsigned char* in, size_t bytes) {
    if (s.unpack)
        s.unpack(in, s.at(show), bytes);
    else
        std::memcpy(s.at(show), in, bytes);
}

}  // namespace

// The exact length moment_save writes for the show as it is now; it changes with the sweep passes
// known and the fiber's saved bytes.
size_t moment_bytes(const Show& show) {
    size_t bytes = fiber_saved_bytes(show.fiber);
    for (const MomentSection& s : moment_sections) bytes += s.bytes(show);
    return bytes;
}

// `out` needs room for moment_bytes(show). The sections follow one another with no lengths or
// names between them, so a restore must walk the same table in the same order.
void moment_save(const Show& show, unsigned char* out) {
    Show& read = const_cast<Show&>(show);  // `at` names a place; saving only reads it
    for (const MomentSection& s : moment_sections) {
        const size_t bytes = s.bytes(show);
        save_section(s, read, out, bytes);
        out += bytes;
    }
    fiber_save(show.fiber, out);
}

void moment_restore(Show& show, const unsigned char* in) {
    for (const MomentSection& s : moment_sections) {
        // Asked inside the loop, not beforehand, because the sizes come from the show being
        // overwritten. If the moment knew 40 passes and the live show 0, sizes taken early would
        // skip the sweep arrays and every later read would start at the wrong byte.
        const size_t bytes = s.bytes(show);
        restore_section(s, show, in, bytes);
        in += bytes;
    }
    // The sections have moved `in` to the fiber's bytes, which moment_save put last.
    fiber_restore(show.fiber, in);
    // Comes after all the machine's sections are back, so it sees the restored state as a whole.
    machine_state_restored(show.machine);
}

// Kept: a piece for each section, as the flat moment holds it, then the fiber's.
KeptMoment* moment_keep(const Show& show, const KeptMoment* before, size_t* allocated) {
    Show& read = const_cast<Show&>(show);
    constexpr int pieces = static_cast<int>(std::size(moment_sections)) + 1;
    const unsigned char* data[pieces];
    size_t bytes[pieces];
    // The buffer holds only what cannot be read in place: the packed sections and the fiber's
    // bytes.
    size_t packed_bytes = fiber_saved_bytes(show.fiber);
    for (int i = 0; i < moment_section_count; ++i)
        if (moment_sections[i].pack) packed_bytes += moment_sections[i].bytes(show);
    // At least one byte, since malloc(0) may return null and would look like running out of
    // memory.
    unsigned char* packed = static_cast<unsigned char*>(std::malloc(std::max<size_t>(packed_bytes, 1)));
    if (!packed) return nullptr;
    unsigned char* next = packed;
    for (int i = 0; i < moment_section_count; ++i) {
        const MomentSection& s = moment_sections[i];
        bytes[i] = s.bytes(show);
        if (s.pack) {
            save_section(s, read, next, bytes[i]);
            data[i] = next;
            next += bytes[i];
        } else {
            // Points into the live show, so the show must not change until kept_moment_make has
            // compared and copied the bytes.
            data[i] = s.at(read);  // as it is in the run: nothing to copy first
        }
    }
    bytes[pieces - 1] = fiber_saved_bytes(show.fiber);
    fiber_save(show.fiber, next);
    // The fiber takes the last index, behind the sections; moment_put_back looks for it there.
    data[pieces - 1] = next;
    KeptMoment* kept = kept_moment_make(pieces, data, bytes, before, allocated);
    // Can go whether or not the keeping succeeded: a kept moment has its own chunks and no
    // pointers into this buffer.
    std::free(packed);
    return kept;
}

bool moment_put_back(Show& show, const KeptMoment* kept) {
    const int pieces = moment_section_count + 1;
    // One scratch buffer serves each unpacked section and then the fiber, so it is as large as the
    // largest of them, not their sum. These sizes come from the kept pieces, not from the show as
    // in moment_restore.
    size_t scratch_bytes = kept_moment_piece_bytes(kept, pieces - 1);
    for (int i = 0; i < moment_section_count; ++i)
        if (moment_sections[i].unpack) scratch_bytes = std::max(scratch_bytes, kept_moment_piece_bytes(kept, i));
    unsigned char* scratch = static_cast<unsigned char*>(std::malloc(std::max<size_t>(scratch_bytes, 1)));
    // Nothing in the show has been written yet, so a false result leaves it as it was.
    if (!scratch) return false;
    for (int i = 0; i < moment_section_count; ++i) {
        const MomentSection& s = moment_sections[i];
        if (s.unpack) {
            kept_moment_copy_piece(kept, i, scratch);
            s.unpack(scratch, s.at(show), kept_moment_piece_bytes(kept, i));
        } else {
            // Sections without an unpack step are copied straight into the live value, chunk by
            // chunk.
            kept_moment_copy_piece(kept, i, s.at(show));
        }
    }
    kept_moment_copy_piece(kept, pieces - 1, scratch);
    fiber_restore(show.fiber, scratch);
    std::free(scratch);
    machine_state_restored(show.machine);
    return true;
}
