// SPDX-License-Identifier: MIT
// The page's host: the show driven frame by frame from the browser's script (or
// node's), through named C functions, and the player (player/) held here: its
// state, texts and events, the controls' table and the seek rules. The page
// binds its events to these and draws what they say; it keeps no rule of its
// own. The script calls vorlan_next_frame once per frame it wants, reads the
// frame's figures (vorlan_frame_number() ...), picture (RGBA, ready for a
// canvas) and sound from the module's memory. One show at a time. The page
// makes frames ahead of what it shows (their sound must be queued before it is
// heard): the module keeps the latest frames' pictures, and the page paints
// each one into the RGBA buffer when its sound is heard (vorlan_show_frame),
// and tells the player (vorlan_player_frame_shown).
//
//   vorlan_create(program, outputs, scene) ─► vorlan_start() ─► vorlan_next_frame(); vorlan_has_frame() ─► vorlan_audio() ...
//                                                               ▲         │ 1 per frame, 0 at the end
//                                                               └─────────┘ vorlan_press_show_key(), vorlan_seek_action() between frames
//   vorlan_show_frame(number) ─► vorlan_rgba(), vorlan_digest(): a kept frame's picture
//   vorlan_player_frame_shown(...) ─► vorlan_take_event(), vorlan_player_status_text(), vorlan_player_time_text()
//   vorlan_take_checkpoint(bytes, size) ─► vorlan_try_checkpoint(frame): the release's index (web/page/carried.js)
//   vorlan_trace_so_far() ─► the trace's events until now, at any time
//   vorlan_finish() ─► the trace (/show.jsonl) and WAV (/show.wav) in the module's file system
//
// A show started at a later scene runs unseen up to it in the first
// vorlan_next_frame (show/run.h), then goes on as the whole show does there.
// A seek goes on the same way, in slices, from the run's nearest checkpoint
// (show_seek); the trace tells it as a seek event. After the show's end the run
// stays, its keys and index with it, and seeks from there.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/outputs.h"
#include "player/controls.h"
#include "player/moment.h"
#include "player/player_state.h"
#include "player/run_actions.h"
#include "player/seek_rules.h"
#include "presenters/crt_look.h"
#include "presenters/printable.h"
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
constexpr int input_room = 16384;  // text from the page: a 10 kB value whole, to be shortened here

struct KeptPicture {
    int64_t number;  // -1: none
    uint8_t pixels[screen_width * screen_height];
    Rgb colours[4];
};

struct WebHost {
    Show* show;
    int program;         // 0 vorlan, 1 vorlan-alt
    int outputs_wanted;  // vorlan_create's outputs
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
    char message[512];
    Player player;       // what the viewer sees: the page draws what it says
    PlayerEvent event;   // the one vorlan_take_event took
    Moment moment;       // the one vorlan_parse_moment read
    // The scene starts of the run as it was at its end: a seek back from there
    // restores a moment that has not reached them yet, but they stay the run's.
    RunScenes saved;
    bool saved_valid;
    int first_scene;     // vorlan_create's
    std::string text;    // the last text handed to the page
    unsigned char* carried;  // vorlan_carry_checkpoint's bytes
    size_t carried_bytes;
    char input[2][input_room];
    char allowed[256];
};

WebHost host;

// The one run's place, made before the page's script calls anything: the
// heap is then the same in every instance of this module, in the browser and
// under node, so the run's state and its fiber stand at the same addresses in
// each, and checkpoints made in one (the release's index) hold in the others.
// Each new run is made in it (show_renew).
Show* const run_place = show_create(Constants{}, MachineOptions{});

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
    host.show = nullptr;  // its place stays for the next run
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

// A fresh run from scene `first_scene`, without keys.
bool start_show(int first_scene) {
    drop_show();
    host.ended = false;
    host.has_frame = false;
    forget_pictures();
    if (!open_outputs()) return false;
    MachineOptions options;
    options.render_audio = true;
    options.stretch = ShowStretch{first_scene, whole_show.last};
    host.show = run_place && show_renew(run_place, constants_of(host.program), options) ? run_place : nullptr;
    if (!host.show) {
        std::snprintf(host.message, sizeof host.message,
                      first_scene < 0 || first_scene > whole_show.last ? "there is no scene S%d" : "out of memory", first_scene);
        close_outputs(false);
        return false;
    }
    outputs_observe(host.outputs, host.show);
    return true;
}


// Every text handed to the page lives here until the next one.
const char* keep_text(std::string text) {
    host.text = std::move(text);
    return host.text.c_str();
}

Key browser_key() { return key_from_browser(host.input[0], host.input[1]); }

bool paused_now() {
    const Player& p = host.player;
    return p.state == PlayerState::paused || p.state == PlayerState::ended ||
           (p.state == PlayerState::seeking && p.after_seek == PlayerState::paused);
}

ControlContext context(int on_scrubber) { return ControlContext{paused_now(), true, on_scrubber != 0}; }

// This run's scenes, with those it knew at its end where a seek back has
// taken it before them (the same keys, the same starts).
RunScenes current_scenes() {
    RunScenes scenes = host.show ? run_scenes_of(host.show) : host.saved;
    if (host.show && host.saved_valid) {
        for (int s = 0; s < show_scene_count; ++s)
            if (scenes.first_frame[s] < 0) scenes.first_frame[s] = host.saved.first_frame[s];
        scenes.last_frame = host.saved.last_frame;
    }
    return scenes;
}

// A live key at frame `frame` moves every scene after it: the run before no longer says where they are.
void forget_scenes_after(int64_t frame) {
    if (!host.saved_valid) return;
    for (int s = 0; s < show_scene_count; ++s)
        if (host.saved.first_frame[s] > frame) host.saved.first_frame[s] = -1;
    host.saved.last_frame = host.show ? run_scenes_of(host.show).last_frame : host.saved.last_frame;
}

void forget_pictures_after(int64_t frame) {
    for (KeptPicture& kept : host.kept)
        if (kept.number > frame) kept.number = -1;
}

// The player on its way to `target`, in this run.
bool begin_seek(SeekTarget target) {
    if (host.player.state == PlayerState::loading) return false;
    if (!host.show) return false;
    const RunScenes scenes = current_scenes();
    if (target.frame >= 0) target.frame = std::clamp<int64_t>(target.frame, 0, scenes.last_frame);
    const int64_t shown = host.player.frame < 0 ? 0 : host.player.frame;
    player_seek_begins(host.player, target);
    host.ended = false;
    host.frame = nullptr;
    forget_pictures();  // a key forgotten by the seek may change the frames again
    const InputClocks* keys = nullptr;
    const int had_keys = show_keys(host.show, &keys);
    run_seek(host.show, target, shown);
    // Keys after the target are forgotten: the scenes after it are the run's to find again.
    if (show_keys(host.show, &keys) < had_keys) forget_scenes_after(target.frame >= 0 ? target.frame : shown);
    return true;
}

}  // namespace

extern "C" {
EMSCRIPTEN_KEEPALIVE double vorlan_chapter_frame(int scene);


// A fresh show of `program` (0: vorlan, 1: vorlan-alt) from scene `first_scene`
// (0..19) to the end; outputs: 1 the trace, 2 the WAV, 3 both. 1 when it runs, 0
// when it cannot (see vorlan_message).
EMSCRIPTEN_KEEPALIVE int vorlan_create(int program, int outputs, int first_scene) {
    host.message[0] = '\0';
    host.painted = false;
    host.program = program == 1 ? 1 : 0;
    host.outputs_wanted = outputs;
    host.saved_valid = false;
    host.player = player_new();
    if (!start_show(first_scene)) return 0;
    host.first_scene = first_scene;
    player_loaded(host.player);
    return 1;
}

// The viewer starts the run made: it plays (a later first scene: on its way
// there until its first frame). 1 when it runs.
EMSCRIPTEN_KEEPALIVE int vorlan_start() {
    if (!player_play(host.player)) return 0;
    if (host.first_scene > 0) player_seek_begins(host.player, SeekTarget{-1, host.first_scene});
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
// The index covers the frames before this one (the work ahead's progress).
EMSCRIPTEN_KEEPALIVE double vorlan_index_frontier() { return host.show ? static_cast<double>(host.show->index.frontier) : -1; }

// ── checkpoints carried in: the release's index (web/index_build.mjs), a chapter at a time ──
// The index's checkpoint at frame `frame` as bytes: then vorlan_carried() is
// their address (0 when the index holds none there) until the next call, and
// vorlan_carried_bytes() their count. (Trying the moment resumes the fiber,
// which unwinds this call: it returns nothing.)
EMSCRIPTEN_KEEPALIVE void vorlan_carry_checkpoint(double frame) {
    std::free(host.carried);
    host.carried = host.show ? show_carry_checkpoint(host.show, static_cast<int64_t>(frame), &host.carried_bytes) : nullptr;
}
EMSCRIPTEN_KEEPALIVE const unsigned char* vorlan_carried() { return host.carried; }
EMSCRIPTEN_KEEPALIVE double vorlan_carried_bytes() { return host.carried ? static_cast<double>(host.carried_bytes) : 0; }
// Carried bytes (`size` at `bytes`, the page's) into the run's index: 1 when
// they hold in this run (show_take_checkpoint), 0 when they do not.
EMSCRIPTEN_KEEPALIVE int vorlan_take_checkpoint(const unsigned char* bytes, double size) {
    return host.show && show_take_checkpoint(host.show, bytes, static_cast<size_t>(size)) ? 1 : 0;
}
// The checkpoint carried in that a seek to `frame` would resume from, tried
// (show_try_checkpoint); then a seek under way goes the cheapest way again.
EMSCRIPTEN_KEEPALIVE void vorlan_try_checkpoint(double frame) {
    if (!host.show) return;
    show_try_checkpoint(host.show, static_cast<int64_t>(frame));
    show_seek_again(host.show);
}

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

// The frame handed over last: its number, scene, whether it is the show's
// last, its border colour as 0xRRGGBB, its show time at its start and end in
// input clocks (doubles hold them exactly), whether its kept picture differs
// from the frame's before it, the keys waiting in the keyboard buffer at its
// end and whether its scene reads keys; -1 before the first.
EMSCRIPTEN_KEEPALIVE double vorlan_frame_number() { return host.frame ? static_cast<double>(host.frame->number) : -1; }
EMSCRIPTEN_KEEPALIVE int vorlan_frame_scene() { return host.frame ? host.frame->scene : -1; }
EMSCRIPTEN_KEEPALIVE int vorlan_frame_last() { return host.frame ? host.frame->last : -1; }
EMSCRIPTEN_KEEPALIVE int vorlan_frame_border() {
    if (!host.frame) return -1;
    const Rgb& c = host.frame->colours[0];
    return c.r << 16 | c.g << 8 | c.b;
}
EMSCRIPTEN_KEEPALIVE double vorlan_frame_start_clocks() { return host.frame ? static_cast<double>(host.frame->start) : -1; }
EMSCRIPTEN_KEEPALIVE double vorlan_frame_end_clocks() { return host.frame ? static_cast<double>(host.frame->end) : -1; }
EMSCRIPTEN_KEEPALIVE int vorlan_frame_changed() { return host.frame ? host.picture_changed : -1; }
EMSCRIPTEN_KEEPALIVE int vorlan_frame_keys_waiting() { return host.frame ? host.frame->keys_waiting : -1; }
EMSCRIPTEN_KEEPALIVE int vorlan_frame_reads_keys() { return host.frame ? host.frame->scene_reads_keys : -1; }

// The numbers the page and the show share, from their one home.
EMSCRIPTEN_KEEPALIVE int vorlan_frame_clocks() { return static_cast<int>(frame_clocks); }
EMSCRIPTEN_KEEPALIVE int vorlan_timer_hz() { return static_cast<int>(timer_hz); }
EMSCRIPTEN_KEEPALIVE int vorlan_audio_rate() { return audio_rate; }
EMSCRIPTEN_KEEPALIVE int vorlan_kept_pictures() { return kept_pictures; }
EMSCRIPTEN_KEEPALIVE int vorlan_keyboard_buffer_keys() { return keyboard_buffer_keys; }
EMSCRIPTEN_KEEPALIVE int vorlan_scene_count() { return show_scene_count; }
EMSCRIPTEN_KEEPALIVE int vorlan_look_count() { return look_count; }
EMSCRIPTEN_KEEPALIVE const char* vorlan_look_name(int look) { return look >= 0 && look < look_count ? look_names[look] : ""; }

// Text from the page: it writes UTF-8 into vorlan_input(0) and (1) (up to
// vorlan_input_room() bytes with the end) before a call that reads them.
EMSCRIPTEN_KEEPALIVE char* vorlan_input(int which) { return host.input[which == 1 ? 1 : 0]; }
EMSCRIPTEN_KEEPALIVE int vorlan_input_room() { return input_room; }

// ── the controls (player/controls.h): the page binds its key events to them ──
// The action a key going down asks for (KeyboardEvent.key in input 0, .code
// in input 1), modifiers 1 Shift, 2 Ctrl, 4 Alt; 0: none (a key for the show,
// or the browser's). `on_scrubber`: the scrubber has the focus.
EMSCRIPTEN_KEEPALIVE int vorlan_control_action(int modifiers, int on_scrubber) {
    return static_cast<int>(control_action(browser_key(), static_cast<uint8_t>(modifiers), context(on_scrubber)));
}
// 1 when the key (as vorlan_control_action takes it) goes to the show.
EMSCRIPTEN_KEEPALIVE int vorlan_is_show_key(int modifiers, int on_scrubber) {
    return is_show_key(browser_key(), static_cast<uint8_t>(modifiers), context(on_scrubber)) ? 1 : 0;
}
// An action's name, as the page binds it: "pause", "volume_up", "back" ...; empty past the last.
EMSCRIPTEN_KEEPALIVE const char* vorlan_action_name(int action) {
    return action >= 0 && action < action_count ? action_name(static_cast<Action>(action)) : "";
}
// Where a volume key moves the level: to the next multiple of 10 % below or above.
EMSCRIPTEN_KEEPALIVE int vorlan_volume_after_step(int percent, int direction) { return volume_after_step(percent, direction); }
EMSCRIPTEN_KEEPALIVE int vorlan_is_seek_action(int action) { return is_seek_action(static_cast<Action>(action)) ? 1 : 0; }
// The page's rows of the table of keys, for its list of them.
EMSCRIPTEN_KEEPALIVE int vorlan_control_count() { return control_count; }
EMSCRIPTEN_KEEPALIVE int vorlan_control_in_page(int row) { return row >= 0 && row < control_count && (controls[row].hosts & in_page) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const char* vorlan_control_keys(int row) { return row >= 0 && row < control_count ? controls[row].keys : ""; }
EMSCRIPTEN_KEEPALIVE const char* vorlan_control_about(int row) { return row >= 0 && row < control_count ? controls[row].about : ""; }

// ── the player (player/player_state.h), held here; the page draws what it says ──
EMSCRIPTEN_KEEPALIVE void vorlan_player_loaded() { player_loaded(host.player); }
// The viewer or the embedding page asks to play; 1 when the show should run now.
EMSCRIPTEN_KEEPALIVE int vorlan_player_play() { return player_play(host.player) ? 1 : 0; }
// ... or to pause (hidden: the page went out of sight); 1 when it pauses now.
EMSCRIPTEN_KEEPALIVE int vorlan_player_pause(int hidden) { return player_pause(host.player, hidden != 0) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void vorlan_player_toggle_pause() { player_toggle_pause(host.player); }
// The page showed this frame (when its sound is heard).
EMSCRIPTEN_KEEPALIVE void vorlan_player_frame_shown(double frame, int scene, int last) {
    player_frame_shown(host.player, static_cast<int64_t>(frame), scene, last != 0);
}
EMSCRIPTEN_KEEPALIVE int vorlan_player_state() { return static_cast<int>(host.player.state); }
EMSCRIPTEN_KEEPALIVE const char* vorlan_player_state_name() { return player_state_name(host.player.state); }
// 1 when the player is paused or will be once a seek arrives: the frame steps are offered then.
EMSCRIPTEN_KEEPALIVE int vorlan_player_paused() { return paused_now() ? 1 : 0; }
// 1 while frames are to be made and shown (playing, or on the way to a moment).
EMSCRIPTEN_KEEPALIVE int vorlan_player_running() { return player_running(host.player) ? 1 : 0; }
// 0 nothing over the picture, 1 the pause card, 2 the way to a moment.
EMSCRIPTEN_KEEPALIVE int vorlan_player_card() { return static_cast<int>(player_card(host.player)); }
// The frame the scrubber and the time stand at: the seek's target on its way, else the one shown.
EMSCRIPTEN_KEEPALIVE double vorlan_player_position() { return static_cast<double>(player_position(host.player)); }
EMSCRIPTEN_KEEPALIVE int vorlan_player_scene() {
    const Player& p = host.player;
    if (p.state == PlayerState::seeking) return p.seek_to >= 0 ? scene_of_frame(current_scenes(), p.seek_to) : p.seek_scene;
    return p.scene < 0 ? 0 : p.scene;
}
EMSCRIPTEN_KEEPALIVE const char* vorlan_player_status_text() { return keep_text(player_status_text(host.player)); }
EMSCRIPTEN_KEEPALIVE const char* vorlan_player_time_text() { return keep_text(player_time_text(host.player)); }
// The next event to tell the embedding page: its kind (vorlan_event_name), -1 when none is left.
EMSCRIPTEN_KEEPALIVE int vorlan_take_event() {
    if (!player_take_events(host.player, &host.event, 1)) return -1;
    return static_cast<int>(host.event.kind);
}
EMSCRIPTEN_KEEPALIVE const char* vorlan_event_name(int kind) { return player_event_name(static_cast<PlayerEventKind>(kind)); }
EMSCRIPTEN_KEEPALIVE double vorlan_event_from() { return static_cast<double>(host.event.from); }
EMSCRIPTEN_KEEPALIVE double vorlan_event_to() { return static_cast<double>(host.event.to); }
EMSCRIPTEN_KEEPALIVE int vorlan_event_scene() { return host.event.scene; }

// ── moments (player/moment.h) ──
// "2:23.25": the time a viewer reads for a frame, read back to the same frame as a moment.
EMSCRIPTEN_KEEPALIVE const char* vorlan_moment_text(double frame) { return keep_text(moment_text(static_cast<int64_t>(frame))); }
// "143.250": the same in seconds, for links.
EMSCRIPTEN_KEEPALIVE const char* vorlan_moment_seconds_text(double frame) {
    return keep_text(moment_seconds_text(static_cast<int64_t>(frame)));
}
// The show time at a frame's start, in seconds: the slider's value.
EMSCRIPTEN_KEEPALIVE double vorlan_frame_seconds(double frame) { return frame_start_seconds(static_cast<int64_t>(frame)); }
// The moment in input 0 (?t=, or a seek() by name), kept for vorlan_seek_moment:
// 1 when it is one; else 0, and vorlan_message names the fault after the
// label in input 1 ("?t"), the value shortened.
EMSCRIPTEN_KEEPALIVE int vorlan_parse_moment() {
    if (parse_moment(host.input[0], &host.moment)) return 1;
    std::snprintf(host.message, sizeof host.message, "%s", moment_refusal(host.input[1], host.input[0]).c_str());
    return 0;
}
// The moment kept, as the start card names it: "S8" or "3:20.01".
EMSCRIPTEN_KEEPALIVE const char* vorlan_moment_label() {
    if (host.moment.scene) return keep_text("S" + std::to_string(host.moment.number));
    return keep_text(moment_text(std::min(host.moment.number, current_scenes().last_frame)));
}
// The frame the moment kept lands on in this run, as far as it knows.
EMSCRIPTEN_KEEPALIVE double vorlan_moment_frame() {
    const RunScenes scenes = current_scenes();
    if (!host.moment.scene) return static_cast<double>(std::min(host.moment.number, scenes.last_frame));
    const int64_t known = scenes.first_frame[host.moment.number];
    return known >= 0 ? static_cast<double>(known) : vorlan_chapter_frame(static_cast<int>(host.moment.number));
}
// A value the page cannot use, in input 0, named after the label in input 1
// ("?program") and before what it may be in input 2, shortened and made printable.
EMSCRIPTEN_KEEPALIVE const char* vorlan_refusal() {
    return keep_text(std::string(host.input[1]) + ": " + in_quotes(host.input[0]) + " is not " + host.allowed);
}
EMSCRIPTEN_KEEPALIVE char* vorlan_allowed_input() { return host.allowed; }

// ── seeks (player/seek_rules.h, player/run_actions.h): the rule and the run's own scenes ──
// The seek an action asks for, from where the player stands. 1 when the run is
// on its way; 0 when it cannot be made again (vorlan_message).
EMSCRIPTEN_KEEPALIVE int vorlan_seek_action(int action) {
    if (!is_seek_action(static_cast<Action>(action))) return 0;
    return begin_seek(seek_target(static_cast<Action>(action), player_position(host.player), current_scenes())) ? 1 : 0;
}
// To frame `frame` (the scrubber), the moment kept (a link, seek()), show time `seconds` (seek()).
EMSCRIPTEN_KEEPALIVE int vorlan_seek_frame(double frame) {
    constexpr double farthest = 1e15;  // a frame number still, whatever is asked
    return begin_seek(SeekTarget{!(frame > 0) ? 0 : static_cast<int64_t>(frame < farthest ? frame : farthest), -1}) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int vorlan_seek_moment() {
    if (!host.moment.scene) return vorlan_seek_frame(static_cast<double>(host.moment.number));
    const int scene = static_cast<int>(host.moment.number);
    const int64_t known = scene == 0 ? 0 : current_scenes().first_frame[scene];
    return begin_seek(SeekTarget{known, known >= 0 ? -1 : scene}) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int vorlan_seek_seconds(double seconds) { return vorlan_seek_frame(static_cast<double>(frame_at_seconds(seconds))); }
// The scrubber's point `share` (0..1) of the way: the frame there.
EMSCRIPTEN_KEEPALIVE double vorlan_frame_at_share(double share) {
    const double at = share > 0 ? (share < 1 ? share : 1) : 0;
    return std::round(at * static_cast<double>(current_scenes().last_frame));
}
// Where scene `scene` begins in this run (as far as known; else in the run
// without keys), and the run's last frame: the scrubber's chapters.
EMSCRIPTEN_KEEPALIVE double vorlan_chapter_frame(int scene) {
    if (scene < 0 || scene >= show_scene_count) return -1;
    const int64_t known = current_scenes().first_frame[scene];
    if (known >= 0) return static_cast<double>(known);
    return static_cast<double>(show_scene_starts(constants_of(host.program), false).at[scene] / frame_clocks);
}
EMSCRIPTEN_KEEPALIVE double vorlan_last_frame() { return static_cast<double>(current_scenes().last_frame); }

// A key for the show, pressed while the frame the player shows is on the
// screen: it counts from that frame. -1 when the show takes no key now (not
// playing); 1 when the frames made past the one shown are made again: the page
// drops them and their sound; 0 otherwise.
EMSCRIPTEN_KEEPALIVE int vorlan_press_show_key() {
    const Player& p = host.player;
    if (!host.show || p.state != PlayerState::playing || p.frame < 0) return -1;
    forget_scenes_after(p.frame);
    const bool again = run_press_show_key(host.show, p.frame);
    if (again) {
        host.ended = false;  // the last frame made may come later now
        host.frame = nullptr;
        forget_pictures_after(p.frame);
    }
    return again ? 1 : 0;
}

// The frames made past the one shown are made again from the next one (their
// sound is dropped with them: the page's sound starts again there). 1 when
// there were any.
EMSCRIPTEN_KEEPALIVE int vorlan_remake_after_shown() {
    const int64_t shown = host.player.frame;
    if (!host.show || shown < 0 || show_next_frame_number(host.show) <= shown + 1) return 0;
    show_seek(host.show, shown + 1);
    forget_pictures_after(shown);
    host.ended = false;
    host.frame = nullptr;
    return 1;
}

// A fresh run from the start, without the keys of the one before, playing.
EMSCRIPTEN_KEEPALIVE int vorlan_restart() {
    host.message[0] = '\0';
    host.saved_valid = false;
    if (!start_show(0)) return 0;
    player_seek_begins(host.player, SeekTarget{0, -1});
    player_play(host.player);
    return 1;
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
// The run stays for seeks from the end (without outputs: a new run makes them).
// 1 when all were kept.
EMSCRIPTEN_KEEPALIVE int vorlan_finish() {
    if (!host.show) return 0;
    host.saved = current_scenes();
    host.saved_valid = true;
    const bool complete = host.ended && show_outcome(host.show).status == 0;
    close_outputs(complete);
    host.frame = nullptr;
    // The run stays, with its keys and its index: seeks from the end go on in it.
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
