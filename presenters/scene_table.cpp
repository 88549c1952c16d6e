// SPDX-License-Identifier: MIT
#include "presenters/scene_table.h"

#include <cinttypes>

// Collects the show's events into a table that print_scene_table later prints. A scene is filed
// under its number when it ends, so a repeated scene overwrites its record; parts are appended as
// they come, and those beyond max_show_parts are dropped. The caller must hand over a zeroed
// table, since part_count and ran are read as they stand.
void scene_table_event(void* context, const ShowEvent& event) {
    SceneTable& table = *static_cast<SceneTable*>(context);
    if (event.kind == EventKind::scene_end && event.scene >= 0 && event.scene < show_scene_count) {
        table.scenes[event.scene] = SceneRecord{event.start, event.at, event.frames, event.digest, true};
    } else if (event.kind == EventKind::part && table.part_count < max_show_parts) {
        table.parts[table.part_count++] = PartRecord{event.name, event.start, event.at};
    }
}

void print_scene_table(FILE* out, const char* program, const SceneTable& table) {
    std::fprintf(out, "%s: the show in show time\n", program);
    std::fprintf(out, "%-6s %10s %10s %8s\n", "scene", "start s", "length s", "frames");
    InputClocks last_end = 0;
    for (int i = 0; i < show_scene_count; ++i) {
        const SceneRecord& r = table.scenes[i];
        if (!r.ran) continue;
        char frames[24] = "";
        // A negative count leaves the column blank.
        if (r.frames >= 0) std::snprintf(frames, sizeof frames, "%" PRId64, r.frames);
        std::fprintf(out, "S%-5d %10.3f %10.3f %8s\n", i, clocks_to_seconds(r.start), clocks_to_seconds(r.end - r.start),
                     frames);
        for (int p = 0; p < table.part_count; ++p) {
            const PartRecord& part = table.parts[p];
            // Parts carry no scene number: one belongs here when its whole span, ends included,
            // lies within the scene's.
            if (part.start >= r.start && part.end <= r.end)
                std::fprintf(out, "  %-22s %10.3f\n", part.name, clocks_to_seconds(part.end - part.start));
        }
        // The total is the end of the last scene listed, not a sum of lengths, so gaps between
        // scenes count.
        last_end = r.end;
    }
    std::fprintf(out, "%-6s %10s %10.3f\n", "total", "", clocks_to_seconds(last_end));
}
