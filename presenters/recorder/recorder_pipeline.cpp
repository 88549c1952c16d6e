// SPDX-License-Identifier: MIT
#include "presenters/recorder/recorder_pipeline.h"

#include <sched.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Frames are counted from 0 as they arrive; frame k lives in slot k % slot_count,
// and always written <= taken <= filled <= written + slot_count.
struct Pipeline {
    std::mutex lock;                        // guards everything below but the slots' contents
    std::condition_variable work_queued;    // workers wait for a frame to prepare (or the end)
    std::condition_variable slot_prepared;  // the writer waits for the next frame in order
    std::condition_variable slot_freed;     // the show's thread waits for room
    PipelineWork work;
    int slot_count;
    int64_t filled;   // frames copied into slots
    int64_t taken;    // frames handed to a worker
    int64_t written;  // frames the writer is done with
    bool prepared[max_pipeline_slots];
    bool closing;     // no frame will come any more: finish what is there
    bool dropping;    // end now and leave the rest
    bool given_up;    // the writer failed
    bool running;
    std::thread workers[max_pipeline_workers];
    int worker_count;
    std::thread writer;
};

Pipeline conveyor;
FrameSlot slots[max_pipeline_slots];

void run_worker(int worker) {
    std::unique_lock<std::mutex> hold(conveyor.lock);
    for (;;) {
        conveyor.work_queued.wait(hold, [] { return conveyor.dropping || conveyor.closing || conveyor.taken < conveyor.filled; });
        if (conveyor.dropping || conveyor.taken == conveyor.filled) return;  // the end, nothing left to take
        const int slot = static_cast<int>(conveyor.taken++ % conveyor.slot_count);
        hold.unlock();
        conveyor.work.prepare(worker, slot, slots[slot]);
        hold.lock();
        conveyor.prepared[slot] = true;
        conveyor.slot_prepared.notify_one();
    }
}

void run_writer() {
    std::unique_lock<std::mutex> hold(conveyor.lock);
    for (;;) {
        conveyor.slot_prepared.wait(hold, [] {
            return conveyor.dropping || (conveyor.closing && conveyor.written == conveyor.filled) ||
                   (conveyor.written < conveyor.filled && conveyor.prepared[conveyor.written % conveyor.slot_count]);
        });
        if (conveyor.dropping || conveyor.written == conveyor.filled) return;
        const int slot = static_cast<int>(conveyor.written % conveyor.slot_count);
        hold.unlock();
        const bool written = conveyor.work.write(slot, slots[slot]);
        hold.lock();
        if (!written) {
            conveyor.given_up = conveyor.dropping = true;
            conveyor.work_queued.notify_all();
            conveyor.slot_freed.notify_all();
            return;
        }
        conveyor.prepared[slot] = false;
        ++conveyor.written;
        conveyor.slot_freed.notify_one();
    }
}

void end_threads() {
    for (int i = 0; i < conveyor.worker_count; ++i)
        if (conveyor.workers[i].joinable()) conveyor.workers[i].join();
    if (conveyor.writer.joinable()) conveyor.writer.join();
    conveyor.worker_count = 0;
    conveyor.running = false;
}

}  // namespace

int pipeline_cpus_usable() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    const int cpus = CPU_COUNT(&allowed);
    return cpus > 0 ? cpus : 1;
}

bool pipeline_start(PipelineWork work, int workers, int slot_count, std::string* error) {
    pipeline_finish(false);
    if (workers < 1) workers = 1;
    if (workers > max_pipeline_workers) workers = max_pipeline_workers;
    if (slot_count < 2) slot_count = 2;  // the frame before must stay in its slot
    if (slot_count > max_pipeline_slots) slot_count = max_pipeline_slots;
    conveyor.work = work;
    conveyor.slot_count = slot_count;
    conveyor.filled = conveyor.taken = conveyor.written = 0;
    for (bool& prepared : conveyor.prepared) prepared = false;
    conveyor.closing = conveyor.dropping = conveyor.given_up = false;
    conveyor.running = true;
    try {
        for (int i = 0; i < workers; ++i) {
            conveyor.workers[i] = std::thread(run_worker, i);
            conveyor.worker_count = i + 1;
        }
        conveyor.writer = std::thread(run_writer);
    } catch (const std::system_error& failure) {
        *error = std::string("cannot start the recorder's threads: ") + failure.what();
        pipeline_finish(false);
        return false;
    }
    return true;
}

bool pipeline_submit(const Frame& frame, int cues_closed) {
    std::unique_lock<std::mutex> hold(conveyor.lock);
    conveyor.slot_freed.wait(hold, [] { return conveyor.given_up || conveyor.filled < conveyor.written + conveyor.slot_count; });
    if (conveyor.given_up) return false;
    const int64_t sequence = conveyor.filled;
    hold.unlock();

    // The slot is free: nobody else touches it until it is counted as filled.
    FrameSlot& slot = slots[sequence % conveyor.slot_count];
    slot.cues_closed = cues_closed;
    slot.number = sequence;  // the file's own count: a stretch of the show (--start) begins at 0 too, with its sound
    std::memcpy(slot.pixels, frame.pixels, sizeof slot.pixels);
    std::memcpy(slot.colours, frame.colours, sizeof slot.colours);
    slot.audio_samples = frame.audio ? frame.audio_samples : 0;
    if (slot.audio_samples > max_audio_per_frame) slot.audio_samples = max_audio_per_frame;
    if (slot.audio_samples > 0) std::memcpy(slot.audio, frame.audio, slot.audio_samples * sizeof(int16_t));
    // The frame before is still in its slot: it is refilled only slot_count frames later.
    const FrameSlot& before = slots[(sequence + conveyor.slot_count - 1) % conveyor.slot_count];
    slot.repeat = sequence > 0 && std::memcmp(slot.pixels, before.pixels, sizeof slot.pixels) == 0 &&
                  std::memcmp(slot.colours, before.colours, sizeof slot.colours) == 0;

    hold.lock();
    ++conveyor.filled;
    conveyor.work_queued.notify_one();
    return true;
}

void pipeline_finish(bool drain) {
    if (!conveyor.running) return;
    {
        std::lock_guard<std::mutex> hold(conveyor.lock);
        if (drain)
            conveyor.closing = true;
        else
            conveyor.dropping = true;
        conveyor.work_queued.notify_all();
        conveyor.slot_prepared.notify_all();
        conveyor.slot_freed.notify_all();
    }
    end_threads();
}
