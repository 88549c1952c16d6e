#pragma once
// The show's log book: when each scene ran (the per-scene table, the trace's
// "scene" events) and the JSON Lines trace of everything a student of the show
// may want to line up against the sound: queue entries, returns, keys, the end.
#include <cstdint>
#include <cstdio>
#include <string>

#include "services/clock.h"
#include "services/present.h"

constexpr int scene_count = 20;
constexpr int max_show_parts = 32;

struct SceneRecord {
    InputClocks start, end;
    int64_t frames;   // frames of a timed scene, -1 for the others
    uint64_t digest;  // FNV-1a of the frame buffer when the body ended
    bool ran;
};

// A named stretch inside a scene (a transition's stages, a busy pause).
struct PartRecord {
    const char* name;
    InputClocks start, end;
};

struct ShowLog {
    int scene;  // running now, 0..19
    SceneRecord scenes[scene_count];
    PartRecord parts[max_show_parts];
    int part_count;
    FILE* trace;  // null: no trace
};

extern ShowLog show_log;

void show_log_reset();
bool trace_open(const std::string& path, std::string* error);
bool trace_close(std::string* error);

uint64_t frame_buffer_digest();
void scene_begin(int scene);
void scene_body_done(int scene);  // digest and snapshot of the picture the body left
void scene_end(int scene, int64_t frames);
void part_done(const char* name, InputClocks start);

void trace_entry(const char* event, InputClocks at, int kind, uint16_t divisor, uint32_t periods);
void trace_return(const char* call, InputClocks at);
void trace_key(InputClocks at);
void trace_end(InputClocks at);

void print_scene_table(FILE* out, const char* program);

// A frame sink that adds one "frame" event per presented frame to the trace:
// its number, show time span, background, palette, bright flag and picture digest.
void trace_frame(const Frame& frame);
