// SPDX-License-Identifier: MIT
// The page's host: the show driven frame by frame from the browser's script (or
// node's), through a few C functions. The script calls vorlan_next_frame once per
// frame it wants, reads the frame's picture (RGBA, ready for a canvas), colours
// and sound from the module's memory, and hands keys back. One show at a time.
// The page makes frames ahead of what it shows (their sound must be queued before
// it is heard): the module keeps the latest frames' pictures, and the page paints
// each one into the RGBA buffer when its sound is heard (vorlan_show_frame).
//
//   vorlan_create(program, outputs, scene) ─► vorlan_next_frame(); vorlan_has_frame() ─► vorlan_audio() ...
//                                             ▲         │ 1 per frame, 0 at the end
//                                             └─────────┘ vorlan_press_key() between frames
//   vorlan_show_frame(number) ─► vorlan_rgba(), vorlan_digest(): a kept frame's picture
//   vorlan_trace_so_far() ─► the trace's events until now, at any time
//   vorlan_finish() ─► the trace (/show.jsonl) and WAV (/show.wav) in the module's file system
//   vorlan_seek(frame) ─► the next frames handed over are the whole show's from that number on
//
// A show started at a later scene runs unseen up to it in the first
// vorlan_next_frame (show/run.h), then goes on as the whole show does there.
// A seek goes on the same way, in slices, from the run's nearest checkpoint
// (show_seek); the trace tells it as a seek event. After the show's end the run
// is made again with its keys, and seeks from there.
#include <emscripten/emscripten.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/outputs.h"
#include "presenters/crt_look.h"
#include "state/constants.h"
#include "show/run.h"
#include "show/show_length.h"
#include "units/frame.h"

namespace {

constexpr const char* trace_path = "/show.jsonl";
constexpr const char* wav_path = "/show.wav";
constexpr int wants_trace = 1;  // vorlan_create's outputs: the trace with every frame
constexpr int wants_wav = 2;    // the WAV
// Pictures kept for showing later: more than the page's sound lead (a quarter
// of a second is 18 frames) and one slice of making frames beyond it.
constexpr int kept_pictures = 64;

struct KeptPicture {
    int64_t number;  // -1: none
    uint8_t pixels[screen_width * screen_height];
    Rgb colours[4];
};

struct WebHost {
    Show* show;
    int program;         // 0 vorlan, 1 vorlan-alt
    int outputs_wanted;  // vorlan_create's outputs
    std::vector<InputClocks> keys;  // the keys of the run that ended, for a seek after its end
    const Frame* frame;  // the frame handed over last
    Outputs outputs;     // the trace and the WAV, kept together at the show's end or not at all
    bool ended;
    bool has_frame;
    bool passing;           // the last vorlan_next_frame ran part of the unseen run and gave no frame
    bool indexing;          // the last vorlan_index_ahead left more of the index to make
    bool painted;           // the RGBA buffer holds a picture: these pixels in these colours
    bool picture_changed;   // the last vorlan_next_frame's picture differs from the one before it
    uint8_t painted_pixels[screen_width * screen_height];
    Rgb painted_colours[4];
    KeptPicture kept[kept_pictures];  // frame n's picture at n % kept_pictures
    uint32_t rgba[screen_width * screen_height];  // the frame's picture in its colours, for the page's canvas
    char digest[17];
    char message[256];
};

WebHost host;

void close_outputs(bool complete) {
    std::string error;
    if (complete && !outputs_commit(host.outputs, &error))
        std::snprintf(host.message, sizeof host.message, "%s", error.c_str());
    if (!complete) outputs_discard(host.outputs);
    host.outputs = Outputs{};
}

void drop_show() {
    if (!host.show) return;
    close_outputs(false);
    show_destroy(host.show);
    host.show = nullptr;
    host.frame = nullptr;
}

// Word by word: a still picture, the common case, is 8 000 words read, not 64 000 bytes.
bool same_pixels(const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < screen_width * screen_height; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return false;
    }
    return true;
}

bool same_picture(const uint8_t* pixels, const Rgb* colours, const uint8_t* other_pixels, const Rgb* other_colours) {
    return std::memcmp(colours, other_colours, 4 * sizeof(Rgb)) == 0 && same_pixels(pixels, other_pixels);
}

// Paints the picture into the RGBA buffer; false when it already holds this
// picture in these colours (most frames of a still scene): nothing to draw.
// Comparing the pixels with the painted ones costs less than a digest of them.
bool paint(const uint8_t* pixels, const Rgb* colours) {
    if (host.painted && same_picture(pixels, colours, host.painted_pixels, host.painted_colours)) return false;
    host.painted = true;
    std::memcpy(host.painted_pixels, pixels, sizeof host.painted_pixels);
    std::memcpy(host.painted_colours, colours, sizeof host.painted_colours);
    uint32_t palette[4];
    for (int i = 0; i < 4; ++i) {  // little-endian memory: R, G, B, A bytes
        const Rgb& c = colours[i];
        palette[i] = 0xFF000000u | uint32_t{c.b} << 16 | uint32_t{c.g} << 8 | c.r;
    }
    for (int i = 0; i < screen_width * screen_height; ++i) host.rgba[i] = palette[pixels[i] & 3];
    return true;
}

// Keeps the frame's picture for vorlan_show_frame; true when it differs from the
// frame's before it.
bool keep_picture(const Frame& frame) {
    const KeptPicture& before = host.kept[(frame.number + kept_pictures - 1) % kept_pictures];
    KeptPicture& kept = host.kept[frame.number % kept_pictures];
    kept.number = frame.number;
    std::memcpy(kept.pixels, frame.pixels, sizeof kept.pixels);
    std::memcpy(kept.colours, frame.colours, sizeof kept.colours);
    return before.number != frame.number - 1 || !same_picture(kept.pixels, kept.colours, before.pixels, before.colours);
}

void forget_pictures() {
    for (KeptPicture& kept : host.kept) kept.number = -1;
}

const Constants& constants_of(int program) { return program == 1 ? vorlan_alt_constants : vorlan_constants; }

bool open_outputs() {
    std::remove(trace_path);
    std::remove(wav_path);
    std::string error;
    OutputNames names{};
    if (host.outputs_wanted & wants_trace) names.given[output_trace] = trace_path;
    if (host.outputs_wanted & wants_wav) names.given[output_wav] = wav_path;
    names.trace_frames = true;
    if (outputs_check(host.outputs, names, &error) != 0 || !outputs_open(host.outputs, &error)) {
        std::snprintf(host.message, sizeof host.message, "%s", error.c_str());
        host.outputs = Outputs{};
        return false;
    }
    return true;
}

// A fresh run from scene `first_scene` with the keys `keys` scripted.
bool start_show(int first_scene, const std::vector<InputClocks>& keys) {
    drop_show();
    host.ended = false;
    host.has_frame = false;
    forget_pictures();
    if (!open_outputs()) return false;
    MachineOptions options;
    options.render_audio = true;
    options.keys = keys.data();
    options.key_count = static_cast<int>(keys.size());
    options.stretch = ShowStretch{first_scene, whole_show.last};
    host.show = show_create(constants_of(host.program), options);
    if (!host.show) {
        std::snprintf(host.message, sizeof host.message,
                      first_scene < 0 || first_scene > whole_show.last ? "there is no scene S%d" : "out of memory", first_scene);
        close_outputs(false);
        return false;
    }
    outputs_observe(host.outputs, host.show);
    return true;
}

}  // namespace

extern "C" {

// A fresh show of `program` (0: vorlan, 1: vorlan-alt) from scene `first_scene`
// (0..19) to the end; outputs: 1 the trace, 2 the WAV, 3 both. 1 when it runs, 0
// when it cannot (see vorlan_message).
EMSCRIPTEN_KEEPALIVE int vorlan_create(int program, int outputs, int first_scene) {
    host.message[0] = '\0';
    host.painted = false;
    host.program = program == 1 ? 1 : 0;
    host.outputs_wanted = outputs;
    host.keys.clear();
    return start_show(first_scene, host.keys) ? 1 : 0;
}

// Where scene `scene` (0..19; 20: the show's end) starts in a run of `program`
// without keys, in input clocks; -1 for no such scene. Its first frame is the
// one holding that time: clocks / 19 912.
EMSCRIPTEN_KEEPALIVE double vorlan_scene_start(int program, int scene) {
    if (scene < 0 || scene > show_scene_count) return -1;
    return static_cast<double>(show_scene_starts(constants_of(program), false).at[scene]);
}

// The next frames handed over are the whole show's from number `frame` on (past
// the show's end: its last frame), with the live keys pressed before that frame
// and none after. The run to it goes on in the following vorlan_next_frame
// calls, which give no frame (vorlan_passing) until they reach it. 0 when the
// show cannot be made again (vorlan_message).
EMSCRIPTEN_KEEPALIVE int vorlan_seek(double frame) {
    if (!host.show) {
        if (!host.ended) return 0;
        host.message[0] = '\0';
        if (!start_show(0, host.keys)) return 0;  // the whole run again, with the keys it had
    }
    host.ended = false;
    host.frame = nullptr;
    forget_pictures();  // a key forgotten by the seek may change the frames again
    // show_seek goes no further than the show's end; this only keeps the number a frame number.
    constexpr double farthest = 1e15;
    show_seek(host.show, !(frame > 0) ? 0 : static_cast<int64_t>(frame < farthest ? frame : farthest));
    return 1;
}

// The words the screen shows at the frame last handed over (UTF-8; empty: none).
EMSCRIPTEN_KEEPALIVE const char* vorlan_caption() { return host.show ? show_caption(host.show) : ""; }

// The number of the frame the next vorlan_next_frame hands over (during a seek,
// the frame sought); -1 when there is no run.
EMSCRIPTEN_KEEPALIVE double vorlan_next_frame_number() {
    return host.show ? static_cast<double>(show_next_frame_number(host.show)) : -1;
}

// Work ahead while the page idles, for about `budget_ms`: the index of
// checkpoints that seeks start from. Then vorlan_indexing says whether there
// is more to do (the fiber's switches unwind this call, as vorlan_next_frame).
EMSCRIPTEN_KEEPALIVE void vorlan_index_ahead(double budget_ms) {
    host.indexing = host.show && !host.ended && show_index_ahead(host.show, static_cast<int64_t>(budget_ms * 1e6));
}
EMSCRIPTEN_KEEPALIVE int vorlan_indexing() { return host.indexing ? 1 : 0; }

// Runs the show to its next frame boundary; then vorlan_has_frame says whether
// a new frame came (no return value: the fiber's switches through Asyncify
// unwind this call, and what reaches the script is not what it returned).
// paint 1 keeps the frame's picture for vorlan_show_frame; 0 does not (fast
// runs that need only the digests).
EMSCRIPTEN_KEEPALIVE void vorlan_next_frame(int paint_picture) {
    host.has_frame = false;
    host.passing = false;
    if (!host.show || host.ended) return;
    if (host.frame && host.frame->last) {
        host.ended = true;
        return;
    }
    host.frame = show_step(host.show);
    host.passing = !host.frame && !show_outcome(host.show).ended;
    if (host.passing) return;  // the unseen run before the first scene or a frame sought, in slices that let the page breathe
    if (!host.frame) {
        host.ended = true;
        const ShowOutcome outcome = show_outcome(host.show);
        if (outcome.status != 0) std::snprintf(host.message, sizeof host.message, "%s", outcome.report);
        return;
    }
    host.has_frame = true;
    const Frame& frame = *host.frame;
    if (!outputs_take(host.outputs, frame) && !host.message[0])
        std::snprintf(host.message, sizeof host.message, "%s", host.outputs.failure.c_str());
    host.picture_changed = paint_picture && keep_picture(frame);
}

// Paints the kept picture of frame `number` into the RGBA buffer: 1 when the
// buffer changed, 0 when it held that picture already, -1 when the picture is
// not kept (not made with a picture, or too long ago).
EMSCRIPTEN_KEEPALIVE int vorlan_show_frame(double number) {
    const int64_t n = static_cast<int64_t>(number);
    if (n < 0) return -1;
    const KeptPicture& kept = host.kept[n % kept_pictures];
    if (kept.number != n) return -1;
    return paint(kept.pixels, kept.colours) ? 1 : 0;
}

// 1 when the last vorlan_next_frame gave a frame, 0 when the show has ended or
// is still on its way to its first scene (vorlan_passing says which).
EMSCRIPTEN_KEEPALIVE int vorlan_has_frame() { return host.has_frame ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int vorlan_passing() { return host.passing ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE const uint32_t* vorlan_rgba() { return host.rgba; }
EMSCRIPTEN_KEEPALIVE const int16_t* vorlan_audio() { return host.frame ? host.frame->audio : nullptr; }
EMSCRIPTEN_KEEPALIVE int vorlan_audio_count() { return host.frame ? host.frame->audio_samples : 0; }
// The digest of the picture in the RGBA buffer (as the trace gives it), empty before the first.
EMSCRIPTEN_KEEPALIVE const char* vorlan_digest() {
    host.digest[0] = '\0';
    if (host.painted) std::snprintf(host.digest, sizeof host.digest, "%016" PRIx64, picture_digest(host.painted_pixels));
    return host.digest;
}

// The digest of frame `number`'s picture, as the trace gives it: from its kept
// picture, else (a run that keeps none) the last frame handed over's when that is
// the one; empty otherwise.
EMSCRIPTEN_KEEPALIVE const char* vorlan_kept_digest(double number) {
    host.digest[0] = '\0';
    const int64_t n = static_cast<int64_t>(number);
    const KeptPicture& kept = host.kept[(n < 0 ? 0 : n) % kept_pictures];
    const uint8_t* pixels = n >= 0 && kept.number == n ? kept.pixels
                            : host.frame && host.frame->number == n ? host.frame->pixels : nullptr;
    if (pixels) std::snprintf(host.digest, sizeof host.digest, "%016" PRIx64, picture_digest(pixels));
    return host.digest;
}

// The frame's figures: 0 number, 1 scene, 2 last, 3 border colour as 0xRRGGBB,
// 4 show time at its end in input clocks (doubles hold it exactly), 5 whether
// its picture (kept) differs from the frame's before it, 6 keys waiting in the keyboard buffer,
// 7 whether the scene reads keys, 8 show time at its start.
EMSCRIPTEN_KEEPALIVE double vorlan_frame_value(int what) {
    if (!host.frame) return -1;
    const Frame& f = *host.frame;
    switch (what) {
        case 0: return static_cast<double>(f.number);
        case 1: return f.scene;
        case 2: return f.last ? 1 : 0;
        case 3: return f.colours[0].r << 16 | f.colours[0].g << 8 | f.colours[0].b;
        case 4: return static_cast<double>(f.end);
        case 5: return host.picture_changed ? 1 : 0;
        case 6: return f.keys_waiting;
        case 7: return f.scene_reads_keys ? 1 : 0;
        case 8: return static_cast<double>(f.start);
        default: return -1;
    }
}

// A key pressed now: it enters the keyboard buffer at the last frame's show time.
EMSCRIPTEN_KEEPALIVE void vorlan_press_key() {
    if (!host.show || !host.frame || host.ended) return;
    press_live_key(host.show, host.frame->now);
}

// The trace as far as the show has come: the name of its file in the module's
// file system, everything written so far flushed to it (the file being written
// during the show, /show.jsonl once it was kept); empty when there is none.
EMSCRIPTEN_KEEPALIVE const char* vorlan_trace_so_far() {
    if (FILE* trace = trace_stream(host.outputs.trace)) {
        std::fflush(trace);
        return outputs_trace_part(host.outputs).c_str();
    }
    FILE* kept = std::fopen(trace_path, "rb");
    if (!kept) return "";
    std::fclose(kept);
    return trace_path;
}

// Closes the outputs: complete (the show's end) keeps them in the file system.
// 1 when all were kept.
EMSCRIPTEN_KEEPALIVE int vorlan_finish() {
    if (!host.show) return 0;
    const bool complete = host.ended && show_outcome(host.show).status == 0;
    const InputClocks* keys = nullptr;
    const int key_count = show_keys(host.show, &keys);
    host.keys.assign(keys, keys + key_count);
    close_outputs(complete);
    show_destroy(host.show);
    host.show = nullptr;
    host.frame = nullptr;
    return complete && host.message[0] == '\0' ? 1 : 0;
}

// What went wrong last, empty when nothing did.
EMSCRIPTEN_KEEPALIVE const char* vorlan_message() { return host.message; }

// The release the page was built from, as `vorlan --version` says it.
EMSCRIPTEN_KEEPALIVE const char* vorlan_version() { return VORLAN_VERSION; }

// The tube's reference picture (presenters/crt_look.h) of a 320 x 200 RGBA
// picture of at most four colours with this border colour (0xRRGGBB), as
// 0x00RRGGBB in `out` (w x h): what the page's tube must draw, for its tests.
// 0 when the picture has more than four colours.
// The tube's shader text (its constants and formula), for the page's WebGL: one tube.
EMSCRIPTEN_KEEPALIVE const char* vorlan_crt_glsl() { return crt_tube_glsl(); }

EMSCRIPTEN_KEEPALIVE int vorlan_crt_reference(const uint8_t* rgba, int border, int curved, int w, int h, uint32_t* out) {
    static uint8_t pixels[screen_width * screen_height];
    Rgb colours[4] = {{static_cast<uint8_t>(border >> 16), static_cast<uint8_t>(border >> 8), static_cast<uint8_t>(border)}};
    int count = 1;
    for (int i = 0; i < screen_width * screen_height; ++i) {
        const Rgb c{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]};
        int at = 0;
        while (at < count && (colours[at].r != c.r || colours[at].g != c.g || colours[at].b != c.b)) ++at;
        if (at == count) {
            if (count == 4) return 0;
            colours[count++] = c;
        }
        pixels[i] = static_cast<uint8_t>(at);
    }
    crt_look_face(pixels, colours, curved != 0, w, h, out, w);
    return 1;
}

}  // extern "C"
