// SPDX-License-Identifier: MIT
#include "presenters/trace.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <unistd.h>

#include "presenters/output_target.h"
#include "presenters/printable.h"
#include "presenters/temporary_file.h"

namespace {

// A JSON string's contents: quotes, backslashes and control characters escaped.
void write_json_text(FILE* out, const char* text) {
    // Bytes from 0x80 up pass through unchanged, so UTF-8 text stays UTF-8. The text must end in a
    // zero byte, and an empty one writes nothing, leaving the caller's quotes as "".
    for (const char* c = text; *c; ++c) {
        // Where char is signed, a byte such as 0xE9 would be negative and taken for a control
        // character below 0x20.
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\') std::fprintf(out, "\\%c", byte);
        else if (byte == '\n') std::fputs("\\n", out);
        else if (byte < 0x20) std::fprintf(out, "\\u%04x", byte);
        else std::fputc(byte, out);
    }
}

// Remembers one picture only: a frame equal to the last one digested costs a comparison, while
// pictures that alternate are digested each time.
uint64_t digest_of(Trace& trace, const uint8_t* pixels) {
    constexpr size_t count = screen_width * screen_height;
    // The size test comes first: a fresh Trace holds no pixels, so its first frame goes on to be
    // digested and memcmp never reads an empty vector.
    if (trace.digested_pixels.size() == count && std::memcmp(trace.digested_pixels.data(), pixels, count) == 0)
        return trace.digested;
    // The pixels are copied, since the next call compares against their contents; copy and digest
    // must change together.
    trace.digested_pixels.assign(pixels, pixels + count);
    trace.digested = picture_digest(pixels);
    return trace.digested;
}

}  // namespace

// The context must be the Trace given to trace_observer. Write errors are not looked at here; for
// standard output, trace_complete finds them through the stream's error flag.
void trace_event(void* context, const ShowEvent& event) {
    FILE* out = trace_stream(*static_cast<Trace*>(context));
    if (!out) return;
    switch (event.kind) {
    case EventKind::scene_end:
        std::fprintf(out, "{\"event\":\"scene\",\"scene\":\"S%d\",\"start\":%" PRId64 ",\"end\":%" PRId64, event.scene,
                     event.start, event.at);
        // A negative frame count means there is none to tell, and the field is left out; the
        // digest then closes the object either way.
        if (event.frames >= 0) std::fprintf(out, ",\"frames\":%" PRId64, event.frames);
        std::fprintf(out, ",\"digest\":\"%016" PRIx64 "\"}\n", event.digest);
        break;
    case EventKind::part:
        // Names go out unescaped here and in the "return" line, unlike a caption's text, so they
        // must hold no quote, backslash or control character.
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
        // The "dropped" field appears only when true; a reader takes its absence as false.
        std::fprintf(out, "{\"event\":\"press\",\"at\":%" PRId64 ",\"scene\":\"S%d\",\"waiting\":%d%s}\n", event.at,
                     event.scene, event.waiting, event.dropped ? ",\"dropped\":true" : "");
        break;
    case EventKind::show_end:
        std::fprintf(out, "{\"event\":\"end\",\"at\":%" PRId64 "}\n", event.at);
        break;
    case EventKind::seek:
        std::fprintf(out, "{\"event\":\"seek\",\"at\":%" PRId64 ",\"from\":%" PRId64 ",\"to\":%" PRId64 "}\n",
                     event.at, event.from, event.to);
        break;
    case EventKind::caption:
        std::fprintf(out, "{\"event\":\"caption\",\"at\":%" PRId64 ",\"scene\":\"S%d\",\"text\":\"", event.at, event.scene);
        write_json_text(out, event.name);
        std::fputs("\"}\n", out);
        break;
    // These write nothing: a scene's single line comes at its end, carrying both its start and its
    // end.
    case EventKind::scene_begin:
    case EventKind::scene_picture:
        break;
    }
}

void trace_frame(Trace& trace, const Frame& frame) {
    FILE* out = trace_stream(trace);
    if (!out) return;
    std::fprintf(out,
                 "{\"event\":\"frame\",\"number\":%" PRId64 ",\"start\":%" PRId64 ",\"end\":%" PRId64
                 ",\"background\":%d,\"palette\":%d,\"bright\":%s,\"digest\":\"%016" PRIx64 "\"}\n",
                 frame.number, frame.start, frame.end, frame.background, frame.palette, frame.bright ? "true" : "false",
                 digest_of(trace, frame.pixels));
}

FILE* trace_stream(const Trace& trace) { return trace.standard_output ? stdout : trace.out.file; }

bool trace_open(Trace& trace, const OutputTarget& target, int folder, std::string* error) {
    trace = Trace{};
    trace.standard_output = target.standard_output;
    // With standard output the right side is not evaluated, so no file is opened and *error stays
    // untouched.
    return trace.standard_output || output_file_open(trace.out, target, folder, "w", error);
}

bool trace_complete(Trace& trace, std::string* error) {
    if (!trace.standard_output) return output_file_finish(trace.out, error);
    // The flush brings out errors still hidden in the buffer; ferror also catches a write that
    // failed earlier in the show, whose result nobody looked at.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
    *error = std::string("writing the trace to standard output failed: ") + std::strerror(errno);
    return false;
}
