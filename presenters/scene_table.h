// SPDX-License-Identifier: MIT
#pragma once
// The headless run's table: when each scene ran, how long, how many frames,
// and the named stretches inside it.
#include <cstdint>
#include <cstdio>

#include "units/events.h"


constexpr int max_show_parts = 32;

struct SceneRecord {
    InputClocks start, end;
    int64_t frames;   // frames of a timed scene, -1 for the others
    uint64_t digest;  // the picture its body left
    bool ran;
};

// A named stretch inside a scene (a transition's stages, a busy pause).
struct PartRecord {
    const char* name;
    InputClocks start, end;
};

struct SceneTable {
    SceneRecord scenes[show_scene_count];
    PartRecord parts[max_show_parts];
    int part_count;
};

// An observer filling the table from the show's events.
void scene_table_event(void* table, const ShowEvent& event);
inline Observer scene_table_observer(SceneTable* table) { return Observer{scene_table_event, table}; }
void print_scene_table(FILE* out, const char* program, const SceneTable& table);
