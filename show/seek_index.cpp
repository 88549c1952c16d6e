// SPDX-License-Identifier: MIT
#include "show/seek_index.h"

#include <algorithm>
#include <cstdlib>

// Keeps a run's checkpoints in a fixed array sorted by frame, which lookups search by halving, so
// adding and dropping shift the entries behind. A caller first asks one of the room functions,
// which may thin the array and refuse a frame already held, and then adds the moment; adding
// itself checks neither budget nor duplicates. From then on the index releases the moment when it
// drops it, taking what the release returns off the byte total.
void seek_index_drop(SeekIndex& index, int i) {
    index.bytes -= kept_moment_release(index.points[i].moment);
    std::copy(index.points + i + 1, index.points + index.count, index.points + i);
    --index.count;
}

namespace {

// Every other checkpoint goes: the index keeps covering the run, twice as coarsely.
void thin_index(SeekIndex& index) {
    index.spacing *= 2;
    // Goes from the end, since a drop moves only entries already looked at. When spacing 32
    // becomes 64, frames 0, 32, 64, 96 leave 0 and 64.
    for (int i = index.count - 1; i >= 0; --i)
        if (index.points[i].frame % index.spacing != 0) seek_index_drop(index, i);
}

}  // namespace

void seek_index_init(SeekIndex& index) {
    index = SeekIndex{};
    index.spacing = first_checkpoint_spacing;
    index.budget = default_checkpoint_budget;
}

void seek_index_free(SeekIndex& index) {
    for (int i = 0; i < index.count; ++i) kept_moment_release(index.points[i].moment);
    index.count = 0;
    index.bytes = 0;
}

int seek_index_before(const SeekIndex& index, int64_t frame) {
    const Checkpoint* end = index.points + index.count;
    // Finds the first checkpoint past `frame`; the answer is the one before. With points at 0, 32
    // and 64, frame 40 finds index 2 and returns 1.
    const Checkpoint* after =
        std::upper_bound(index.points, end, frame, [](int64_t f, const Checkpoint& c) { return f < c.frame; });
    return static_cast<int>(after - index.points) - 1;
}

namespace {

// Room for `size` more bytes and one more checkpoint: where working ahead
// stopped goes first (it is off the spacing), then every other one. False
// when `frame`, on the spacing (`on_grid`), no longer is.
bool make_room(SeekIndex& index, int64_t frame, size_t size, bool on_grid) {
    while (index.bytes + size > index.budget || index.count == max_checkpoints) {
        if (index.count == 0) return false;
        const Checkpoint* off = std::find_if(index.points, index.points + index.count,
                                             [&](const Checkpoint& c) { return c.frame % index.spacing != 0; });
        if (off != index.points + index.count) {
            seek_index_drop(index, static_cast<int>(off - index.points));
            continue;
        }
        thin_index(index);
        // Frame 96 is due at spacing 32 but not at 64; the index stays thinned even so.
        if (on_grid && frame % index.spacing != 0) return false;
    }
    return true;
}

}  // namespace

bool seek_index_room(SeekIndex& index, int64_t frame, size_t size) {
    if (frame % index.spacing != 0) return false;
    const int before = seek_index_before(index, frame);
    if (before >= 0 && index.points[before].frame == frame) return false;
    return make_room(index, frame, size, true);
}

bool seek_index_room_off_grid(SeekIndex& index, int64_t frame, size_t size) {
    const int before = seek_index_before(index, frame);
    if (before >= 0 && index.points[before].frame == frame) return false;
    return make_room(index, frame, size, false);
}

void seek_index_add(SeekIndex& index, int64_t frame, InputClocks now, KeptMoment* moment, size_t bytes) {
    const int place = seek_index_before(index, frame) + 1;
    std::copy_backward(index.points + place, index.points + index.count, index.points + index.count + 1);
    index.points[place] = Checkpoint{frame, now, moment, 0};
    ++index.count;
    index.bytes += bytes;
}

void seek_index_forget_after(SeekIndex& index, InputClocks at) {
    // A checkpoint made exactly at `at` stays.
    for (int i = index.count - 1; i >= 0 && index.points[i].now > at; --i) seek_index_drop(index, i);
    // Falls back to the last checkpoint left, as the frames beyond it are no longer covered.
    index.frontier = std::min(index.frontier, index.count > 0 ? index.points[index.count - 1].frame : 0);
    index.complete = false;
}
