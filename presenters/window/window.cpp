// SPDX-License-Identifier: MIT
#include "presenters/window/window.h"

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "presenters/icon.h"
#include "presenters/screenshot.h"
#include "presenters/window/window_clock.h"
#include "presenters/window/window_keys.h"
#include "presenters/window/window_overlay.h"
#include "presenters/window/window_render.h"
#include "presenters/window/x_display.h"
#include "units/host_clock.h"

// Pacing, at the default speed: the audio device is the master clock. Each frame's
// sound is queued and its picture kept, and the host is handed the next frame
// when the queue is down to about audio_target_samples again, so show time runs
// at the device's rate. A kept picture goes on the window when its first sample
// is heard: the device's play position (the samples its callback took, moved on
// by the time since, less the device's own latency) reaches it. A host that
// fell behind has its late pictures skipped, its sound never. Without a device
// the frames keep a wall-clock schedule; with --speed host show time is wall time.
//
//   frames made ─> sound queued ─> device (latency) ─> heard
//               └> pictures kept ─────────────────────> shown when heard
//
// The device is fed from a ring of the frames' samples by its callback, which
// also sets the volume keys' level: a pause or a volume step ramps the level
// over a few milliseconds instead of cutting the wave (a click), and a paused
// device plays silence without taking samples, so the sound resumes where it
// stopped. A pause holds the show inside window_present: show time stands still,
// and the pacing's schedule starts afresh from the moment it resumes.
//
// A seek is a pause's fade around a jump: the level fades out, the ring's sound
// of the old position is dropped, the host moves the show, and the new
// position's sound fades in once 60 ms of it are queued, as at the start.

namespace {

constexpr int audio_device_samples = 512;                  // device buffer: 10.7 ms
constexpr int audio_target_samples = audio_rate * 60 / 1000;  // kept queued: 60 ms of slack
constexpr int audio_host_limit_samples = audio_rate / 2;   // --speed host: drop sound beyond 0.5 s queued
constexpr int audio_bytes_per_sample = 2;                  // S16 mono
constexpr int audio_stall_samples = audio_rate;            // a queue grown to 1 s: the device stopped playing
constexpr int64_t frame_ns = frame_clocks * ns_per_second / timer_hz;  // 16.69 ms
constexpr int64_t max_wait_step_ns = 5000000;              // waits look at events and stop requests this often
constexpr int64_t max_picture_gap_ns = 100000000;          // however far behind, a picture every 0.1 s
constexpr int64_t rebase_lateness_ns = 250000000;          // later than this, the schedule starts afresh
constexpr int64_t final_sound_ns = 100000000;              // at the show's end, at most 0.1 s more sound
constexpr int ring_samples = 1 << 16;                      // 1.4 s: more than a stalled device is allowed to hold
constexpr float pause_ramp_step = 1.0f / (audio_rate * 5 / 1000);    // a pause fades out (and in) over 5 ms
constexpr float volume_ramp_step = 1.0f / (audio_rate * 20 / 1000);  // a volume step glides over 20 ms at most (0 to 100 %)
constexpr int64_t note_ns = 3000000000;                    // a note stays three seconds
constexpr int64_t paused_poll_ns = 10000000;               // paused: events looked at every 10 ms
constexpr int64_t seek_bar_ns = 2000000000;                // the seek bar stays two seconds
constexpr int64_t fade_out_wait_ns = 100000000;            // a device that has not faded by then has stopped
constexpr int64_t work_budget_ns = 3000000;                // work ahead in slices of 3 ms ...
constexpr int64_t work_margin_ns = 2000000;                // ... each ending 2 ms before a frame's moment at the latest
constexpr int64_t stalled_device_wait_ns = 250000000;     // a device taking nothing holds the show a quarter second a frame
constexpr int kept_pictures = 16;                          // pictures waiting for their sound: 267 ms, more than the queue holds

// What the audio callback reads and the show's thread writes: the ring's two
// counts (each side moves only its own) and the wanted level.
struct AudioFeed {
    int16_t ring[ring_samples];
    std::atomic<uint32_t> written;    // samples ever queued (wrapping)
    std::atomic<uint32_t> taken;      // samples ever played
    std::atomic<uint32_t> dropped_until;  // a seek: the samples before this count are never played
    std::atomic<bool> paused;
    std::atomic<bool> silent;         // paused and faded out: the callback plays silence
    std::atomic<int> volume_percent;  // the level wanted, 0..100 %
    int samples_percent;              // the level the frames' samples were made at
    float volume_ramp;                // volume_ramp_step in units of the samples' level
    float pause_gain, volume_gain;    // the callback's own: the level now, moving towards the wanted one
    // The latest callback: when it ran and the samples it took, [took_from, took_to).
    // Written under an odd `callback_seq`, so a reader sees the three of one call.
    std::atomic<uint32_t> callback_seq;
    std::atomic<int64_t> callback_ns;
    std::atomic<uint32_t> took_from, took_to;
};

// A frame's picture waiting for its sound, or the one on the window.
struct KeptPicture {
    int64_t number;
    int scene;
    InputClocks now;        // the frame's show time, for a screenshot's name
    uint32_t first_sample;  // its sound's first sample, counted as feed.written
    Rgb colours[4];
    uint8_t pixels[screen_width * screen_height];
};

struct Pictures {
    KeptPicture waiting[kept_pictures];  // oldest at `first`
    int first, count;
    KeptPicture shown;                   // the picture on the window
    bool shown_with_sound;               // shown when its sound was heard (not a start's, a seek's or a pause's)
};

AudioFeed feed;
Pictures pictures;
uint32_t overlay_image[overlay_width * overlay_height];

struct Window {
    WindowOptions options;
    SDL_AudioDeviceID audio;  // 0: muted or no device
    int64_t device_latency_ns;  // from the callback taking a sample to its being heard
    FILE* sync_log;          // VORLAN_WINDOW_SYNC: one line per picture shown with its offset from its sound
    bool audio_started;      // the device plays; it starts once the first 60 ms are queued
    bool presented;          // a frame was presented: the next is not the first
    int64_t schedule_start_ns;  // wall time at which frame 0 was due; frame n is due frame_offset_ns(n) later
    int64_t last_picture_ns;    // wall time of the last picture shown
    bool closed;             // the window was closed: the show ends
    WindowReport report;     // since the last frame: keys for the show's keyboard buffer, the pause
    int64_t frame_number;    // of the frame on the window
    InputClocks frame_now;   // the show time of the frame being presented: a key pressed now enters the buffer then
    // ── the viewer's controls ──
    Typematic typematic;     // the held show key, repeating in show time
    bool paused;
    bool help;               // F1's card is up
    bool fullscreen;
    bool screenshot_wanted;  // F12: taken once the frame is on the window
    int volume_percent;      // the show's one level (--volume), moved by the volume keys
    bool muted;              // Ctrl+M: the device plays silence, the level kept
    int keys_reported;       // keys handed to the show with the last report: a note when they wait
    OverlayContent overlay;  // what overlay_image holds
    char note[max_note_bytes];  // the latest note
    int64_t note_until_ns;   // wall time it goes
    bool overlay_changed;    // overlay_image changed since the renderer last had it
    int frame_scene;         // the scene of the frame on the window
    bool seek_wanted;        // a seek key was pressed: the host moves the show to seek_to
    SeekTarget seek_to;
    bool seeked;             // the frame being presented is a seek's: the pacing starts afresh
    int64_t seek_bar_until_ns;  // wall time the seek bar goes
    bool (*work_ahead)(void* context, int64_t budget_ns);  // the host's, while the window waits
    void* work_context;
    bool work_done;          // the host's work ahead said there is no more
};

Window win;

int64_t host_ns() { return host_clock_ns(); }
void sleep_ns(int64_t ns) { host_sleep_ns(ns); }

// Wall time from frame 0 to frame n at the CGA's rate.
int64_t frame_offset_ns(int64_t n) {
    return static_cast<int64_t>(static_cast<__int128>(n) * frame_clocks * ns_per_second / timer_hz);
}

bool stopping() { return win.closed || (win.options.stop_requested && *win.options.stop_requested); }

void audio_lost(const char* why);

void show_note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void show_note(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(win.note, sizeof win.note, format, args);
    va_end(args);
    win.note_until_ns = host_ns() + note_ns;
}

void add_key(InputClocks at) {
    if (win.report.keys_pressed < max_keys_per_frame) win.report.key_at[win.report.keys_pressed++] = at;
}

void toggle_fullscreen() {
    win.fullscreen = !win.fullscreen;
    render_toggle_fullscreen();
}

void change_volume(int direction) {
    win.volume_percent = volume_after_step(win.volume_percent, direction);
    win.muted = false;  // a volume key brings the sound back, as in the page
    feed.volume_percent.store(win.volume_percent, std::memory_order_relaxed);
    if (win.audio) show_note("volume %d %%", win.volume_percent);
    else show_note("volume %d %% (no sound: %s)", win.volume_percent, win.options.mute ? "--mute" : "no audio device");
}

// Ctrl+M: the sound off and on again, the level kept; it glides as the volume does.
void toggle_mute() {
    win.muted = !win.muted;
    feed.volume_percent.store(win.muted ? 0 : win.volume_percent, std::memory_order_relaxed);
    if (win.muted) show_note("sound off (Ctrl+M: on)");
    else show_note("sound on, volume %d %%", win.volume_percent);
}

// A seek key: from the frame on the window, or on from a seek not yet made (a
// held key's repeats add up). The bar shows where it goes.
void request_seek(Action action) {
    if (win.options.host_pace || !win.options.run_scenes) {  // show time is this host's wall time: there is no whole show to go to
        show_note("no seeking with --speed host: no run repeats another");
        return;
    }
    const SeekTarget pending = win.seek_to;
    if (win.seek_wanted && pending.frame < 0 && action == Action::scene_next) {
        // On from a scene not reached yet: the one after it.
        win.seek_to = pending.scene + 1 < show_scene_count ? SeekTarget{-1, pending.scene + 1}
                                                            : SeekTarget{win.options.run_scenes->last_frame, -1};
    } else {
        const int64_t from = win.seek_wanted && pending.frame >= 0 ? pending.frame : win.frame_number;
        win.seek_to = seek_target(action, from, *win.options.run_scenes);
    }
    win.seek_wanted = win.seek_to.frame != win.frame_number;
    win.seek_bar_until_ns = host_ns() + seek_bar_ns;
}

// A key going down: the window's own, or one for the show (none while paused:
// the show is not running to see it).
void key_down(const SDL_KeyboardEvent& key) {
    const Key pressed = window_key(key.keysym.sym, key.keysym.scancode);
    const uint8_t modifiers = window_modifiers(key.keysym.mod);
    const ControlContext context{win.paused, false, false};
    const Action action = control_action(pressed, modifiers, context);
    if (key.repeat && !action_repeats(action)) return;  // held keys: the typematic's
    if (is_seek_action(action)) return request_seek(action);
    switch (action) {
        case Action::help: win.help = !win.help; return;
        case Action::fullscreen: toggle_fullscreen(); return;
        case Action::pause: win.paused = !win.paused; return;
        case Action::screenshot: win.screenshot_wanted = true; return;
        case Action::quit: win.closed = true; return;
        case Action::mute: toggle_mute(); return;
        case Action::volume_down: change_volume(-1); return;
        case Action::volume_up: change_volume(+1); return;
        default: break;
    }
    if (!is_show_key(pressed, modifiers, context) || win.paused) return;
    add_key(win.frame_now);
    typematic_press(win.typematic, key.keysym.scancode, win.frame_now);
}

void poll_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                win.closed = true;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) win.closed = true;
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) typematic_stop(win.typematic);
                break;
            case SDL_KEYDOWN:
                key_down(event.key);
                break;
            case SDL_KEYUP:
                typematic_release(win.typematic, event.key.keysym.scancode);
                break;
            case SDL_AUDIODEVICEREMOVED:
                if (!event.adevice.iscapture && event.adevice.which == win.audio) audio_lost("removed");
                break;
            default:
                break;
        }
    }
}

// The overlay as it should be now; redrawn (and the window with it) when it changed.
void refresh_overlay() {
    OverlayContent wanted{};
    wanted.help = win.help;
    wanted.paused = win.paused;
    if (host_ns() < win.note_until_ns) std::memcpy(wanted.note, win.note, sizeof wanted.note);
    if (host_ns() < win.seek_bar_until_ns)
        wanted.seek = SeekBar{true, win.seek_wanted && win.seek_to.frame >= 0 ? win.seek_to.frame : win.frame_number, win.frame_scene,
                              win.options.end_frame, win.options.scene_starts};
    if (overlay_content_same(wanted, win.overlay)) return;
    win.overlay = wanted;
    if (win.options.glyph) overlay_compose(overlay_image, wanted, win.options.glyph);
    win.overlay_changed = true;
}

// The picture on the window again: the renderer draws only what changed since
// the last drawing (the overlay included), or nothing.
void draw_picture() {
    const KeptPicture& shown = pictures.shown;
    render_frame(shown.pixels, shown.colours, overlay_content_empty(win.overlay) ? nullptr : overlay_image,
                 win.overlay_changed);
    win.overlay_changed = false;
    win.last_picture_ns = host_ns();
}

void keep_frame(const Frame& frame, uint32_t first_sample, KeptPicture& into) {
    into.number = frame.number;
    into.scene = frame.scene;
    into.now = frame.now;
    into.first_sample = first_sample;
    std::memcpy(into.colours, frame.colours, sizeof into.colours);
    std::memcpy(into.pixels, frame.pixels, sizeof into.pixels);
}

uint32_t heard_sample(int64_t now);

// VORLAN_WINDOW_SYNC: the frame, when it was shown, and how far its sound was
// from being heard then (positive: the picture came first), or "still" for a
// picture shown with no sound to keep step with.
void log_shown(int64_t now) {
    if (!win.sync_log) return;
    const KeptPicture& shown = pictures.shown;
    if (!pictures.shown_with_sound) {
        std::fprintf(win.sync_log, "%lld %lld still\n", static_cast<long long>(shown.number), static_cast<long long>(now));
        return;
    }
    const int32_t ahead = static_cast<int32_t>(shown.first_sample - heard_sample(now));
    std::fprintf(win.sync_log, "%lld %lld %.3f\n", static_cast<long long>(shown.number), static_cast<long long>(now),
                 1000.0 * ahead / audio_rate);
}

// `picture` goes on the window (it may be pictures.shown itself).
void show_picture(const KeptPicture& picture, bool with_sound) {
    if (&picture != &pictures.shown) pictures.shown = picture;
    pictures.shown_with_sound = with_sound;
    win.frame_number = picture.number;
    win.frame_scene = picture.scene;
    refresh_overlay();
    draw_picture();
    log_shown(win.last_picture_ns);
}

void show_frame(const Frame& frame) {
    keep_frame(frame, 0, pictures.shown);
    show_picture(pictures.shown, false);
}

// A picture waits for its sound; with no room left the oldest waiting is given up.
void keep_waiting(const Frame& frame, uint32_t first_sample) {
    if (pictures.count == kept_pictures) {
        pictures.first = (pictures.first + 1) % kept_pictures;
        --pictures.count;
        render_count_late();
    }
    keep_frame(frame, first_sample, pictures.waiting[(pictures.first + pictures.count) % kept_pictures]);
    ++pictures.count;
}

void forget_waiting() { pictures.first = pictures.count = 0; }

int queued_samples() {
    const uint32_t written = feed.written.load(std::memory_order_relaxed);
    const uint32_t taken = feed.taken.load(std::memory_order_acquire);
    const uint32_t dropped = feed.dropped_until.load(std::memory_order_relaxed);
    return static_cast<int>(written - (static_cast<int32_t>(dropped - taken) > 0 ? dropped : taken));
}

// The frame's samples into the ring (what does not fit is dropped: the device
// has stalled, and the pacing gives up on it at 1 s queued).
void queue_audio(const int16_t* samples, int count) {
    const uint32_t written = feed.written.load(std::memory_order_relaxed);
    const int room = ring_samples - queued_samples();
    if (count > room) count = room;
    for (int i = 0; i < count; ++i) feed.ring[(written + static_cast<uint32_t>(i)) & (ring_samples - 1)] = samples[i];
    feed.written.store(written + static_cast<uint32_t>(count), std::memory_order_release);
}

// The callback's moment and the samples it took, for the show's thread (a seqlock).
void note_callback(int64_t ns, uint32_t from, uint32_t to) {
    const uint32_t seq = feed.callback_seq.load(std::memory_order_relaxed);
    feed.callback_seq.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    feed.callback_ns.store(ns, std::memory_order_relaxed);
    feed.took_from.store(from, std::memory_order_relaxed);
    feed.took_to.store(to, std::memory_order_relaxed);
    feed.callback_seq.store(seq + 2, std::memory_order_release);
}

float towards(float now, float wanted, float step) {
    if (now < wanted) return now + step < wanted ? now + step : wanted;
    return now - step > wanted ? now - step : wanted;
}

// The device's callback, on SDL's audio thread: the ring's samples at the
// window's level. Paused, once faded out, it plays silence and takes nothing.
void feed_device(void*, Uint8* stream, int bytes) {
    const int64_t called_ns = host_ns();
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    const int count = bytes / audio_bytes_per_sample;
    uint32_t taken = feed.taken.load(std::memory_order_relaxed);
    const uint32_t written = feed.written.load(std::memory_order_acquire);
    const uint32_t dropped = feed.dropped_until.load(std::memory_order_acquire);
    if (static_cast<int32_t>(dropped - taken) > 0) taken = dropped;
    const uint32_t took_from = taken;
    const bool paused = feed.paused.load(std::memory_order_relaxed);
    // The samples come at the level they were made at: scaled to the one wanted.
    const float volume = static_cast<float>(feed.volume_percent.load(std::memory_order_relaxed)) /
                         static_cast<float>(feed.samples_percent);
    for (int i = 0; i < count; ++i) {
        feed.pause_gain = towards(feed.pause_gain, paused ? 0.0f : 1.0f, pause_ramp_step);
        feed.volume_gain = towards(feed.volume_gain, volume, feed.volume_ramp);
        if (paused && feed.pause_gain == 0.0f) {
            out[i] = 0;
            continue;
        }
        const float sample = taken != written ? feed.ring[taken++ & (ring_samples - 1)] : 0.0f;
        const long level = std::lrint(sample * feed.pause_gain * feed.volume_gain);  // above 1 a cone's peaks may pass full scale
        out[i] = static_cast<int16_t>(level > 32767 ? 32767 : level < -32768 ? -32768 : level);
    }
    feed.taken.store(taken, std::memory_order_release);
    feed.silent.store(paused && feed.pause_gain == 0.0f, std::memory_order_release);
    note_callback(called_ns, took_from, taken);
}

// The latest callback's record (presenters/window/window_clock.h), read whole.
DeviceTake seen_callback() {
    for (;;) {
        const uint32_t seq = feed.callback_seq.load(std::memory_order_acquire);
        DeviceTake seen{feed.callback_ns.load(std::memory_order_relaxed), feed.took_from.load(std::memory_order_relaxed),
                        feed.took_to.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if (!(seq & 1) && feed.callback_seq.load(std::memory_order_relaxed) == seq) return seen;
    }
}

uint32_t heard_sample(int64_t now) { return heard_sample_at(seen_callback(), win.device_latency_ns, now); }
int64_t heard_ns(uint32_t sample) { return heard_ns_of(seen_callback(), win.device_latency_ns, sample); }

// Go on without sound, at the same pace: the wall-clock schedule takes over
// from the newest picture, shown now.

void audio_lost(const char* why) {
    if (!win.audio) return;
    std::fprintf(stderr, "%s: audio device %s: playing on silently\n", win.options.title, why);
    SDL_CloseAudioDevice(win.audio);
    win.audio = 0;
    if (pictures.count > 0) {
        show_picture(pictures.waiting[(pictures.first + pictures.count - 1) % kept_pictures], false);
        forget_waiting();
    }
    win.schedule_start_ns = host_ns() - frame_offset_ns(win.frame_number);
}

// The host's work ahead, in one slice, when there is time for it before `due`.
bool work_ahead_until(int64_t due, int64_t now) {
    if (!win.work_ahead || win.work_done || due - now < work_budget_ns + work_margin_ns) return false;
    win.work_done = !win.work_ahead(win.work_context, work_budget_ns);
    return true;
}

// Sleeps until `due` (wall time), looking at events and stop requests meanwhile;
// a seek key ends the wait at once.
void wait_until(int64_t due) {
    for (int64_t now = host_ns(); now < due && !stopping() && !win.seek_wanted; now = host_ns()) {
        if (!work_ahead_until(due, now)) sleep_ns(due - now < max_wait_step_ns ? due - now : max_wait_step_ns);
        poll_events();
    }
}

// Puts on the window the newest waiting picture whose sound is heard by `now`;
// older ones, which the host was too late for, are skipped.
void show_heard(int64_t now) {
    if (pictures.count == 0) return;
    const uint32_t heard = heard_sample(now);
    int due = 0;
    while (due < pictures.count &&
           heard_by(heard, pictures.waiting[(pictures.first + due) % kept_pictures].first_sample))
        ++due;
    if (due == 0) return;
    for (int i = 1; i < due; ++i) render_count_late();
    const KeptPicture& picture = pictures.waiting[(pictures.first + due - 1) % kept_pictures];
    pictures.first = (pictures.first + due) % kept_pictures;
    pictures.count -= due;
    show_picture(picture, true);
}

// Shows the waiting pictures as their sound is heard until the queue is down
// to audio_target_samples (or, should the device take nothing, until `deadline`),
// working ahead and looking at events between them; a pause, a seek key or a
// stop ends it at once.
void present_until_queue_low(int64_t deadline) {
    for (int64_t now = host_ns();; now = host_ns()) {
        // A key's seek or pause goes from the picture on the window when it was pressed.
        if (stopping() || win.seek_wanted || win.paused || !win.audio) return;
        show_heard(now);
        if (queued_samples() <= audio_target_samples || now >= deadline) return;
        // The queue goes down a device buffer at a time: look again when the next one may be taken.
        int64_t next = now + int64_t{audio_device_samples} * ns_per_second / audio_rate / 2;
        if (pictures.count > 0) {
            // Not yet heard though due: the device has not taken it yet (it resumes, or ran dry).
            const int64_t due = heard_ns(pictures.waiting[pictures.first].first_sample);
            if (due < next) next = due > now ? due : now + max_wait_step_ns / 5;
        }
        if (next > deadline) next = deadline;
        if (!work_ahead_until(next, now)) sleep_ns(next - now < max_wait_step_ns ? next - now : max_wait_step_ns);
        poll_events();
    }
}

// The device runs from its opening on, playing silence and taking nothing
// while paused: starting is a pause's end, the sound fading in.
void start_device() {
    if (!win.paused) feed.paused.store(false, std::memory_order_relaxed);
    win.audio_started = true;
}

// Queues the frame's sound and keeps its picture (one that starts the show or
// follows a seek is shown at once: no sound plays yet to keep step with), then
// shows the kept pictures as they are heard until the queue is down to
// audio_target_samples ahead of the listener: then the host makes the next frame.
void pace_by_sound(const Frame& frame, bool fresh) {
    const uint32_t first = feed.written.load(std::memory_order_relaxed);
    queue_audio(frame.audio, frame.audio_samples);
    const int queued = queued_samples();
    if (fresh) {
        keep_frame(frame, first, pictures.shown);
        show_picture(pictures.shown, false);
    } else {
        keep_waiting(frame, first);
    }
    if (!win.audio_started) {
        if (queued >= audio_target_samples) start_device();
        return;
    }
    if (queued > audio_stall_samples) {
        audio_lost("stopped playing");
        return;
    }
    // A device that takes nothing for a while (a sound server starting, a card
    // stalled) holds the show only so long: the queue then grows, up to audio_stall_samples.
    present_until_queue_low(host_ns() + int64_t{queued - audio_target_samples} * ns_per_second / audio_rate +
                            stalled_device_wait_ns);
}

// --speed host with sound: the frames' sound is queued (up to half a second)
// and each picture shown as it comes; false when the host is behind and the
// picture should be dropped.
bool pace_host_with_sound(const Frame& frame) {
    if (queued_samples() < audio_host_limit_samples) queue_audio(frame.audio, frame.audio_samples);
    if (!win.audio_started) {
        if (queued_samples() >= audio_target_samples) start_device();
        return true;
    }
    return frame.now - frame.end < frame_clocks;
}

// Sleeps until the frame's place in the wall-clock schedule; false when it is
// already more than a frame late (the picture is dropped).
bool pace_by_wall_clock(const Frame& frame) {
    int64_t due = win.schedule_start_ns + frame_offset_ns(frame.number);
    int64_t now = host_ns();
    if (now - due > rebase_lateness_ns) {  // a long stall: start afresh rather than race to catch up
        win.schedule_start_ns += now - due;
        return true;
    }
    if (now - due > frame_ns) return false;
    wait_until(due);
    return true;
}

}  // namespace

namespace {

// F12: the picture on the window now, as a 4:3 PNG.
void take_screenshot() {
    win.screenshot_wanted = false;
    const KeptPicture& shown = pictures.shown;
    std::string path, error;
    const std::string name = screenshot_name(win.options.title, shown.scene, shown.now);
    if (screenshot_write(win.options.screenshots, name, shown.pixels, shown.colours, &path, &error)) {
        std::fprintf(stderr, "%s: screenshot %s\n", win.options.title, path.c_str());
        const size_t slash = path.rfind('/');
        show_note("screenshot %s", path.c_str() + (slash == std::string::npos ? 0 : slash + 1));
    } else {
        std::fprintf(stderr, "%s: %s\n", win.options.title, error.c_str());
        show_note("screenshot failed: see the terminal");
    }
}

// Keys the show will not look at soon wait in its keyboard buffer for the next
// timed scene: the viewer is told, so that a scene ending early later is no surprise.
void note_waiting_keys(const Frame& frame) {
    if (win.keys_reported == 0 || frame.scene_reads_keys || frame.keys_waiting == 0) return;
    if (frame.keys_waiting == keyboard_buffer_keys)
        show_note("keyboard buffer full (%d keys): more are forgotten", frame.keys_waiting);
    else
        show_note("key kept: it will end the next timed scene (%d waiting)", frame.keys_waiting);
}

// Paused: the picture stays on the window under the pause card, the sound fades
// out and the show is held here (at `frame`, the newest made), while the window
// still answers its events. The pictures still waiting follow their sound when it resumes.
void hold_paused(const Frame& frame) {
    const int64_t began = host_ns();
    feed.paused.store(true, std::memory_order_relaxed);
    typematic_stop(win.typematic);
    while (win.paused && !stopping() && !win.seek_wanted) {
        if (win.screenshot_wanted) take_screenshot();
        refresh_overlay();
        draw_picture();  // draws nothing unless the overlay or the window changed
        const int64_t now = host_ns();
        if (!work_ahead_until(now + paused_poll_ns, now)) sleep_ns(paused_poll_ns);
        poll_events();
    }
    const int64_t now = host_ns();
    win.report.paused_ns += now - began;
    if (win.seek_wanted) return;  // a frame step: still paused at the next frame
    win.paused = false;
    // After a frame step the ring holds one frame: the sound fades in once 60 ms are queued.
    if (win.audio_started || !win.audio) feed.paused.store(false, std::memory_order_relaxed);
    // The pacing starts afresh: this frame is on the window now.
    win.schedule_start_ns = now - frame_offset_ns(frame.number);
    win.last_picture_ns = now;
    refresh_overlay();
    if (!stopping()) draw_picture();
}

// The seek asked for goes to the host: the sound fades out and what is queued of
// the old position is dropped; the next frame is the new position's.
void hand_over_seek() {
    if (win.audio) {
        feed.silent.store(false, std::memory_order_release);  // not from an earlier pause: from this one
        feed.paused.store(true, std::memory_order_release);
        const int64_t until = host_ns() + fade_out_wait_ns;
        while (win.audio_started && !feed.silent.load(std::memory_order_acquire) && host_ns() < until)
            sleep_ns(max_wait_step_ns / 5);
        feed.dropped_until.store(feed.written.load(std::memory_order_relaxed), std::memory_order_release);
        win.audio_started = false;
        forget_waiting();
    }
    typematic_stop(win.typematic);
    win.report.seek = true;
    win.report.seek_to = win.seek_to;
    win.seek_wanted = false;
    win.seeked = true;
    win.work_done = false;  // a seek may change what is left to work on
}

}  // namespace

WindowReport window_present(const Frame& frame) {
    note_waiting_keys(frame);
    win.frame_now = frame.now;
    win.keys_reported = 0;
    win.report = WindowReport{};
    const bool fresh = !win.presented || win.seeked;  // the schedule starts afresh: this frame is due now
    if (fresh) {
        win.last_picture_ns = host_ns();
        win.schedule_start_ns = win.last_picture_ns - frame_offset_ns(frame.number);
    }
    win.presented = true;
    win.seeked = false;
    // The repeats due by the end of the next frame, handed over now: the show
    // takes each at its own moment (one already past would come at the boundary).
    InputClocks repeats[max_keys_per_frame];
    const int repeat_count = typematic_due(win.typematic, frame.now + frame_clocks, repeats, max_keys_per_frame);
    for (int i = 0; i < repeat_count; ++i) add_key(repeats[i]);
    poll_events();
    refresh_overlay();
    if (win.audio && !win.options.host_pace) {
        pace_by_sound(frame, fresh);
    } else {
        bool in_time = true;
        if (win.audio) {
            in_time = pace_host_with_sound(frame);
        } else if (win.options.host_pace) {
            in_time = frame.now - frame.end < frame_clocks;  // more frame boundaries already passed: this one is old
        } else {
            in_time = pace_by_wall_clock(frame);
        }
        if (!in_time) render_count_late();
        if (!stopping() && (in_time || host_ns() - win.last_picture_ns >= max_picture_gap_ns || win.paused ||
                            win.screenshot_wanted))
            show_frame(frame);
    }
    if (win.screenshot_wanted && !stopping()) take_screenshot();
    if (win.paused && !stopping() && !win.seek_wanted) hold_paused(frame);
    if (win.seek_wanted && !stopping() && !frame.last) hand_over_seek();
    win.report.closed = win.closed;
    win.keys_reported = win.report.keys_pressed;
    return win.report;
}

namespace {

// Sound and display libraries below SDL report their failed attempts on stderr
// themselves (several lines, for a machine without a sound card); SDL's own
// error says what matters, in one line.
int quiet_stderr_begin() {
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDERR_FILENO);
        close(null);
    }
    return saved;
}

void quiet_stderr_end(int saved) {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}

// SDL does not say how long a sample the callback took takes to be heard.
// Its file and null drivers take the samples at the moment they are played;
// a sound server or a card holds the buffer being played (the one the callback
// filled before) and about as much again of its own.
int64_t device_latency_ns(const char* driver) {
    if (driver && (!std::strcmp(driver, "disk") || !std::strcmp(driver, "dummy"))) return 0;
    return int64_t{2 * audio_device_samples} * ns_per_second / audio_rate;
}

void open_audio() {
    if (win.options.mute) return;
    int saved_stderr = quiet_stderr_begin();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        quiet_stderr_end(saved_stderr);
        std::fprintf(stderr, "%s: no audio device (%s): playing on silently\n", win.options.title, SDL_GetError());
        return;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = audio_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = audio_device_samples;
    wanted.callback = feed_device;
    feed.written.store(0);
    feed.taken.store(0);
    feed.dropped_until.store(0);
    feed.paused.store(true);
    feed.silent.store(false);
    feed.volume_percent.store(win.volume_percent);
    feed.samples_percent = win.options.samples_percent > 0 ? win.options.samples_percent : 1;
    feed.volume_ramp = volume_ramp_step * 100.0f / static_cast<float>(feed.samples_percent);
    feed.pause_gain = 0;
    feed.volume_gain = static_cast<float>(win.volume_percent) / static_cast<float>(feed.samples_percent);
    feed.callback_seq.store(0);
    win.audio = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    quiet_stderr_end(saved_stderr);
    if (!win.audio) {
        std::fprintf(stderr, "%s: no audio device (%s): playing on silently\n", win.options.title, SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    win.device_latency_ns = device_latency_ns(SDL_GetCurrentAudioDriver());
    const uint32_t none = 0;
    note_callback(host_ns(), none, none);
    SDL_PauseAudioDevice(win.audio, 0);
}

void destroy_all() {
    if (win.audio) SDL_CloseAudioDevice(win.audio);
    if (win.sync_log) std::fclose(win.sync_log);
    render_close();
    SDL_Quit();
    win = Window{};
}

// The icon the desktop shows for the window: the installed icons' drawing, at a
// size the window manager scales down from for its task bar and switcher.
void set_icon(GlyphSource glyph) {
    constexpr int size = 64;
    static uint8_t rgba[size * size * 4];
    if (!icon_draw(size, glyph, rgba)) return;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(rgba, size, size, 32, size * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;  // the window goes without: nothing else depends on it
    SDL_SetWindowIcon(render_window(), icon);
    SDL_FreeSurface(icon);
}

bool fail(std::string* error, const char* what) {
    *error = std::string(what) + " (" + SDL_GetError() + ")";
    destroy_all();
    return false;
}

}  // namespace

bool window_open(const WindowOptions& options, std::string* error) {
    win = Window{};
    forget_waiting();
    win.options = options;
    win.volume_percent = options.volume_percent;
    win.fullscreen = options.fullscreen;
    win.paused = options.start_paused;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT and SIGTERM belong to main
    // The window takes keys, never text, yet SDL opens X's input method, which reads
    // the locale's whole compose table (thousands of lines, a tenth of the time to
    // the first picture). An empty table serves a window that composes nothing.
    setenv("XCOMPOSEFILE", "/dev/null", 1);
    SDL_SetHint(SDL_HINT_APP_NAME, options.title);
    // Both programs' windows belong to the one desktop entry (StartupWMClass=vorlan):
    // SDL takes the X window's class from this variable, or else from the program's name
    setenv("SDL_VIDEO_X11_WMCLASS", "vorlan", 0);  // a class the user set stays
    int saved_stderr = quiet_stderr_begin();
    bool video = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    quiet_stderr_end(saved_stderr);
    if (!video) return fail(error, "no display");
    // Without a display SDL falls back on drivers that draw nowhere; they count only when asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) && !(asked && *asked)) {
        SDL_SetError("no X11, Wayland or console display could be opened");
        return fail(error, "no display");
    }

    RenderOptions render;
    render.title = options.title;
    render.scale = options.scale;
    render.fullscreen = options.fullscreen;
    render.look = options.look;
    render.scaling = options.scaling;
    if (!render_open(render, error)) {
        destroy_all();
        return false;
    }
    if (options.glyph) set_icon(options.glyph);
    if (driver && !std::strcmp(driver, "x11") && options.display_lost) watch_x_display(options.display_lost);

    open_audio();
    if (const char* log = std::getenv("VORLAN_WINDOW_SYNC")) win.sync_log = std::fopen(log, "w");
    return true;
}

bool window_wants_audio() { return win.audio != 0; }

void window_set_work_ahead(bool (*work)(void* context, int64_t budget_ns), void* context) {
    win.work_ahead = work;
    win.work_context = context;
    win.work_done = false;
}

void window_close() {
    if (win.audio && !stopping()) {
        // Let the show's last sound play out, within limits, and its last pictures with it.
        if (!win.audio_started) start_device();
        int64_t until = host_ns() + final_sound_ns;
        for (int64_t now = host_ns(); (queued_samples() > 0 || pictures.count > 0) && now < until; now = host_ns()) {
            show_heard(now);
            sleep_ns(max_wait_step_ns / 5);
        }
        int64_t device_ns = int64_t{audio_device_samples} * ns_per_second / audio_rate;
        sleep_ns(until - host_ns() < device_ns ? until - host_ns() : device_ns);
    }
    destroy_all();
}
