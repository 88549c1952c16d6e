// SPDX-License-Identifier: MIT
#include "presenters/trace.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <unistd.h>

#include "presenters/output_target.h"
#include "presenters/printable.h"
#include "presenters/temporary_file.h"

void trace_event(void* context, const ShowEvent& event) {
    FILE* out = static_cast<Trace*>(context)->file;
    if (!out) return;
    switch (event.kind) {
    case EventKind::scene_end:
        std::fprintf(out, "{\"event\":\"scene\",\"scene\":\"S%d\",\"start\":%" PRId64 ",\"end\":%" PRId64, event.scene,
                     event.start, event.at);
        if (event.frames >= 0) std::fprintf(out, ",\"frames\":%" PRId64, event.frames);
        std::fprintf(out, ",\"digest\":\"%016" PRIx64 "\"}\n", event.digest);
        break;
    case EventKind::part:
        std::fprintf(out, "{\"event\":\"part\",\"name\":\"%s\",\"start\":%" PRId64 ",\"end\":%" PRId64 "}\n", event.name,
                     event.start, event.at);
        break;
    case EventKind::queued:
    case EventKind::played:
        std::fprintf(out, "{\"event\":\"%s\",\"at\":%" PRId64 ",\"kind\":%d,\"divisor\":%u,\"periods\":%u}\n",
                     event.kind == EventKind::queued ? "queued" : "played", event.at, event.entry.kind,
                     event.entry.divisor.reload, event.entry.length.count);
        break;
    case EventKind::call_return:
        std::fprintf(out, "{\"event\":\"return\",\"call\":\"%s\",\"at\":%" PRId64 "}\n", event.name, event.at);
        break;
    case EventKind::key_taken:
        std::fprintf(out, "{\"event\":\"key\",\"at\":%" PRId64 ",\"scene\":\"S%d\"}\n", event.at, event.scene);
        break;
    case EventKind::key_pressed:
        std::fprintf(out, "{\"event\":\"press\",\"at\":%" PRId64 ",\"scene\":\"S%d\",\"waiting\":%d%s}\n", event.at,
                     event.scene, event.waiting, event.dropped ? ",\"dropped\":true" : "");
        break;
    case EventKind::show_end:
        std::fprintf(out, "{\"event\":\"end\",\"at\":%" PRId64 "}\n", event.at);
        break;
    case EventKind::scene_begin:
    case EventKind::scene_picture:
        break;
    }
}

void trace_frame(Trace& trace, const Frame& frame) {
    if (!trace.file) return;
    std::fprintf(trace.file,
                 "{\"event\":\"frame\",\"number\":%" PRId64 ",\"start\":%" PRId64 ",\"end\":%" PRId64
                 ",\"background\":%d,\"palette\":%d,\"bright\":%s,\"digest\":\"%016" PRIx64 "\"}\n",
                 frame.number, frame.start, frame.end, frame.background, frame.palette, frame.bright ? "true" : "false",
                 picture_digest(frame.pixels));
}

bool trace_open(Trace& trace, const std::string& path, std::string* error) {
    trace = Trace{};
    if (path == "-") {
        trace.file = stdout;
        trace.standard_output = true;
        return true;
    }
    trace.path = path;
    trace.part_path = temporary_path_for(path);
    trace.file = std::fopen(trace.part_path.c_str(), "wx");  // never through a link or file planted at that name
    if (!trace.file) {
        *error = "cannot create " + in_quotes(trace.part_path) + " for the trace " + in_quotes(path) + ": " + std::strerror(errno);
        trace.part_path.clear();
        return false;
    }
    return true;
}

bool trace_finish(Trace& trace, bool complete, std::string* error) {
    if (!trace.file) return true;
    FILE* file = trace.file;
    trace.file = nullptr;
    if (trace.standard_output) {
        const bool ok = std::fflush(file) == 0 && std::ferror(file) == 0;
        if (!ok && complete && error) *error = std::string("writing the trace to standard output failed: ") + std::strerror(errno);
        return ok || !complete;
    }
    bool ok = std::fflush(file) == 0 && std::ferror(file) == 0;
    int failure = ok ? 0 : errno;
    if (ok && complete && fsync(fileno(file)) != 0 && errno != EINVAL) ok = false, failure = errno;
    if (std::fclose(file) != 0 && ok) ok = false, failure = errno;
    std::string refused;
    if (complete && ok && !output_commit(trace.part_path, trace.path, &refused)) {
        if (error) *error = refused;
        std::remove(trace.part_path.c_str());
        return false;
    }
    if (!(complete && ok)) std::remove(trace.part_path.c_str());
    if (complete && !ok && error) *error = "writing the trace " + in_quotes(trace.path) + " failed: " + std::strerror(failure);
    return ok || !complete;
}
