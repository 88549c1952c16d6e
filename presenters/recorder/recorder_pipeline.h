// SPDX-License-Identifier: MIT
#pragma once
// The recorder's conveyor. The show's thread copies each frame into a slot and
// goes on; picture workers on the host's other cores prepare the slots in any
// order; one writer thread takes them in frame order (what must be encoded in
// order, the sound, the muxing).
//
//   show thread ──► slot ring ──► workers (a slot each, any order) ──► writer (frame order) ──► file
//
// Each slot's preparation depends on its frame alone, so the file does not
// depend on the number of cores, only the speed does.
#include <cstdint>
#include <string>

#include "units/frame.h"

struct FrameSlot {
    int64_t number;                                // its place in the file: 0 for the first frame recorded
    uint8_t pixels[screen_width * screen_height];  // values 0..3, row after row
    Rgb colours[4];                                // displayed colour of each value
    int16_t audio[max_audio_per_frame];            // 48 kHz samples of the frame's span
    int audio_samples;
    bool repeat;                                   // same picture as the frame before
    int cues_closed;                               // the recorder's captions ended before it was handed over
};

struct PipelineWork {
    void (*prepare)(int worker, int slot, const FrameSlot& frame);  // on a worker
    bool (*write)(int slot, const FrameSlot& frame);                // on the writer; false: give up
};

constexpr int max_pipeline_workers = 16;
constexpr int max_pipeline_slots = 2 * max_pipeline_workers + 2;

// The CPUs this process may run on (its affinity: taskset, a container's cpuset),
// not the host's count: the workers are sized by it.
int pipeline_cpus_usable();
bool pipeline_start(PipelineWork work, int workers, int slots, std::string* error);
// Copies the frame into the next free slot, waiting for one if need be.
// False once the writer has given up.
bool pipeline_submit(const Frame& frame, int cues_closed);
// drain: let every submitted frame be written first; otherwise drop what is left.
// Returns once every thread has ended.
void pipeline_finish(bool drain);
