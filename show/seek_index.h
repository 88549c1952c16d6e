// SPDX-License-Identifier: MIT
#pragma once
// The checkpoints of a run, by frame: what a seek resumes from (show/run.cpp
// makes and puts back the moments they hold).
#include <cstddef>
#include <cstdint>

#include "show/kept_moment.h"
#include "units/time.h"

// A moment of the run to come back to: the machine's state, the show's and
// the fiber's, taken at a frame boundary once figures are computed.
struct Checkpoint {
    int64_t frame;      // the number of the next frame from there
    InputClocks now;    // show time there: a key pressed later is not in it
    KeptMoment* moment;  // its chunks shared with the checkpoints beside it
    uint64_t untried;    // carried in from another run: the fingerprint of the frame made from it, until tried; else 0
};

constexpr int max_checkpoints = 4096;
constexpr int64_t first_checkpoint_spacing = 32;  // frames; doubled whenever the memory is full

// The checkpoints of one run, every `spacing` frames, within a memory budget.
struct SeekIndex {
    Checkpoint points[max_checkpoints];  // by frame
    int count;
    int64_t spacing;
    size_t bytes;       // every kept moment's, each shared chunk once
    size_t budget;
    int64_t frontier;   // the index covers the frames before this one
    bool complete;      // ... which are all of the show's
    int64_t ahead;      // where working ahead last stopped: a checkpoint off the spacing
    bool wanted;        // the host seeks: a run played to its end only (headless, recording) keeps none
    int64_t frames;     // the show's frame count, once complete
};

// Memory for checkpoints: at most 24 MB (the whole show's index, its chunks
// shared, takes about 9 MB every 32 frames).
constexpr size_t default_checkpoint_budget = size_t{24} << 20;

void seek_index_init(SeekIndex& index);
void seek_index_free(SeekIndex& index);
// The latest checkpoint at or before `frame`, or -1.
int seek_index_before(const SeekIndex& index, int64_t frame);
// Makes room for a checkpoint of at most `size` bytes at `frame`, thinning the
// index as the memory budget asks: false when that frame is no longer due one.
bool seek_index_room(SeekIndex& index, int64_t frame, size_t size);
// The same for a checkpoint off the spacing (where working ahead stopped):
// the index thins as it must, and the checkpoint is kept all the same.
bool seek_index_room_off_grid(SeekIndex& index, int64_t frame, size_t size);
// Takes `moment` as the checkpoint at `frame`, made at show time `now`; it
// allocated `bytes` (those it shares with others are theirs).
void seek_index_add(SeekIndex& index, int64_t frame, InputClocks now, KeptMoment* moment, size_t bytes);
void seek_index_drop(SeekIndex& index, int i);
// Keys changed from show time `at` on: the checkpoints after it are of another run.
void seek_index_forget_after(SeekIndex& index, InputClocks at);
