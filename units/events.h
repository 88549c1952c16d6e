// SPDX-License-Identifier: MIT
#pragma once
// What the machine tells its observers as the show runs (the trace, the scene
// table, the snapshots, the tests). An observer only looks: it reaches back to
// the show through its host, never through the event.
#include <cstdint>

#include "units/frame.h"
#include "units/sound_units.h"
#include "units/time.h"

constexpr int show_scene_count = 20;  // S0..S19

enum class EventKind : uint8_t {
    scene_begin,    // scene
    scene_picture,  // name ("S3", "S0-transition"), pixels, colours, digest: a picture worth keeping
    scene_end,      // scene, start, frames (-1: untimed), digest of its picture
    part,           // name, start: a named stretch inside a scene (a transition's stages, a busy pause)
    queued,         // entry: added to the music queue
    played,         // entry: the player started it
    call_return,    // name: a sound call returned
    key_taken,      // key_waiting took a key
    key_pressed,    // at, waiting: a key entered the keyboard buffer (or was dropped: the buffer was full)
    show_end,       // end_program: the show is over
    seek,           // from, to: the host took the run from one frame number to another
};

struct ShowEvent {
    EventKind kind;
    InputClocks at;        // show time of the event (the end, for scene_end and part)
    int scene;             // the scene running
    InputClocks start;     // scene_end, part
    int64_t frames;        // scene_end
    uint64_t digest;       // scene_picture, scene_end
    const char* name;      // scene_picture, part, call_return
    MusicEntry entry;      // queued, played
    const uint8_t* pixels; // scene_picture: 320 x 200 values 0..3
    Rgb colours[4];        // scene_picture: as displayed then
    int waiting;           // key_pressed: keys in the buffer after it
    bool dropped;          // key_pressed: the buffer held 15 keys, this one was forgotten
    int64_t from, to;      // seek: frame numbers
};

// The event and what its pointers point to are valid only during the call.
struct Observer {
    void (*on_event)(void* context, const ShowEvent& event);
    void* context;
};
