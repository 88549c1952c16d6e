/*
 * Keeps the record of a running show in show_log and, while a trace file is open, writes each
 * event to it as one JSON object per line. Scenes and parts are recorded with or without a trace,
 * because print_scene_table builds its table from them. For each scene the calls go scene_begin,
 * scene_body_done, scene_end, and the last one writes the digest that the second one stored. Names
 * go into the JSON without escaping, so they must not contain quotes or backslashes.
 */
#include "services/trace.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "services/screen.h"
#include "services/snapshot.h"

ShowLog show_log;

// Clears the record but carries the open trace over; the memset would otherwise lose the file
// handle.
void show_log_reset() {
    FILE* trace = show_log.trace;
    std::memset(&show_log, 0, sizeof show_log);
    show_log.trace = trace;
}

// On failure the handle stays null, which turns the trace functions into no-ops. Unlike in
// trace_close, error must not be null.
bool trace_open(const std::string& path, std::string* error) {
    show_log.trace = std::fopen(path.c_str(), "w");
    if (!show_log.trace) {
        *error = "cannot write the trace " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool trace_close(std::string* error) {
    if (!show_log.trace) return true;
    // Asked before fclose, after which the stream may no longer be used.
    bool ok = std::ferror(show_log.trace) == 0;
    // fclose comes first in the expression so that the file is closed even after an earlier write
    // error. It also flushes the buffer, so a full disk may show only here.
    ok = std::fclose(show_log.trace) == 0 && ok;
    show_log.trace = nullptr;
    if (!ok && error) *error = std::string("writing the trace failed: ") + std::strerror(errno);
    return ok;
}

namespace {
uint64_t pixels_digest(const uint8_t* pixels) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (int i = 0; i < screen_width * screen_height; ++i) hash = (hash ^ pixels[i]) * 1099511628211ull;
    return hash;
}
}  // namespace

// Covers pixel values only; a change of palette or background leaves the digest the same.
uint64_t frame_buffer_digest() { return pixels_digest(&screen.pixels[0][0]); }

void trace_frame(const Frame& frame) {
    if (!show_log.trace) return;
    // Pixels and background come from the frame, but palette and bright from the live screen, so
    // the call belongs before the screen's colours change again.
    std::fprintf(show_log.trace,
                 "{\"event\":\"frame\",\"number\":%" PRId64 ",\"start\":%" PRId64 ",\"end\":%" PRId64
                 ",\"background\":%d,\"palette\":%d,\"bright\":%s,\"digest\":\"%016" PRIx64 "\"}\n",
                 frame.number, frame.start, frame.end, frame.background, screen.palette, screen.bright ? "true" : "false",
                 pixels_digest(frame.pixels));
}

void scene_begin(int scene) {
    show_log.scene = scene;
    show_log.scenes[scene].start = show_now();
    // -1 stands for no frame count; scene_end and the table leave negative counts out.
    show_log.scenes[scene].frames = -1;
}

// Takes digest and snapshot together, so both show the same picture even if the screen changes
// before scene_end.
void scene_body_done(int scene) {
    show_log.scenes[scene].digest = frame_buffer_digest();
    char name[16];
    std::snprintf(name, sizeof name, "S%d", scene);
    snapshot_take(name);
}

void scene_end(int scene, int64_t frames) {
    SceneRecord& record = show_log.scenes[scene];
    record.end = show_now();
    record.frames = frames;
    // Without this mark the table skips the scene.
    record.ran = true;
    if (!show_log.trace) return;
    std::fprintf(show_log.trace, "{\"event\":\"scene\",\"scene\":\"S%d\",\"start\":%" PRId64 ",\"end\":%" PRId64, scene,
                 record.start, record.end);
    if (frames >= 0) std::fprintf(show_log.trace, ",\"frames\":%" PRId64, frames);
    std::fprintf(show_log.trace, ",\"digest\":\"%016" PRIx64 "\"}\n", record.digest);
}

void part_done(const char* name, InputClocks start) {
    InputClocks end = show_now();
    // Parts beyond the limit are missing from the table but are still traced below.
    if (show_log.part_count < max_show_parts) show_log.parts[show_log.part_count++] = PartRecord{name, start, end};
    if (show_log.trace)
        std::fprintf(show_log.trace, "{\"event\":\"part\",\"name\":\"%s\",\"start\":%" PRId64 ",\"end\":%" PRId64 "}\n",
                     name, start, end);
}

void trace_entry(const char* event, InputClocks at, int kind, uint16_t divisor, uint32_t periods) {
    if (!show_log.trace) return;
    std::fprintf(show_log.trace, "{\"event\":\"%s\",\"at\":%" PRId64 ",\"kind\":%d,\"divisor\":%u,\"periods\":%u}\n",
                 event, at, kind, divisor, periods);
}

void trace_return(const char* call, InputClocks at) {
    if (!show_log.trace) return;
    std::fprintf(show_log.trace, "{\"event\":\"return\",\"call\":\"%s\",\"at\":%" PRId64 "}\n", call, at);
}

void trace_key(InputClocks at) {
    if (!show_log.trace) return;
    // The scene is the one begun last, even if it has already ended.
    std::fprintf(show_log.trace, "{\"event\":\"key\",\"at\":%" PRId64 ",\"scene\":\"S%d\"}\n", at, show_log.scene);
}

void trace_end(InputClocks at) {
    if (!show_log.trace) return;
    std::fprintf(show_log.trace, "{\"event\":\"end\",\"at\":%" PRId64 "}\n", at);
}

// Lists the scenes that ran in order of number, each followed by its parts. Times are converted
// from input clocks to seconds.
void print_scene_table(FILE* out, const char* program) {
    auto seconds = [](InputClocks t) { return static_cast<double>(t) / timer_hz; };
    std::fprintf(out, "%s: the show in show time\n", program);
    std::fprintf(out, "%-6s %10s %10s %8s\n", "scene", "start s", "length s", "frames");
    InputClocks last_end = 0;
    for (int i = 0; i < scene_count; ++i) {
        const SceneRecord& r = show_log.scenes[i];
        if (!r.ran) continue;
        char frames[24] = "";
        if (r.frames >= 0) std::snprintf(frames, sizeof frames, "%" PRId64, r.frames);
        std::fprintf(out, "S%-5d %10.3f %10.3f %8s\n", i, seconds(r.start), seconds(r.end - r.start), frames);
        for (int p = 0; p < show_log.part_count; ++p) {
            const PartRecord& part = show_log.parts[p];
            // Parts carry no scene number and are matched by time: a part must lie wholly within
            // the scene, and one that crosses its edge is not listed.
            if (part.start >= r.start && part.end <= r.end)
                std::fprintf(out, "  %-22s %10.3f\n", part.name, seconds(part.end - part.start));
        }
        last_end = r.end;
    }
    // The total is the end time of the last scene listed, counted from show time 0, so pauses
    // between scenes are included.
    std::fprintf(out, "%-6s %10s %10.3f\n", "total", "", seconds(last_end));
}
