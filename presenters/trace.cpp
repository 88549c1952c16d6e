#include "presenters/trace.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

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
    trace.file = std::fopen(path.c_str(), "w");
    if (!trace.file) {
        *error = "cannot write the trace " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool trace_close(Trace& trace, std::string* error) {
    if (!trace.file) return true;
    bool ok = std::ferror(trace.file) == 0;
    ok = std::fclose(trace.file) == 0 && ok;
    trace.file = nullptr;
    if (!ok && error) *error = std::string("writing the trace failed: ") + std::strerror(errno);
    return ok;
}
