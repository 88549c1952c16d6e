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
#include <cstring>

#include "presenters/icon.h"
#include "presenters/screenshot.h"
#include "presenters/window/window_keys.h"
#include "presenters/window/window_overlay.h"
#include "presenters/window/window_render.h"
#include "presenters/window/x_display.h"
#include "units/host_clock.h"

// Pacing, at the default speed: the audio device is the master clock. Each frame's
// sound is queued and the frame is shown when the queue is down to about
// audio_target_samples again, so show time runs at the device's rate and sound
// and picture never drift apart. A queue that has run nearly dry means the host
// fell behind: that frame's picture is dropped, its sound never. Without a device
// the frames keep a wall-clock schedule; with --speed host show time is wall time.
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
constexpr int audio_low_water_samples = audio_rate / 60;   // under a frame queued: the host is behind
constexpr int audio_host_limit_samples = audio_rate / 2;   // --speed host: drop sound beyond 0.5 s queued
constexpr int audio_bytes_per_sample = 2;                  // S16 mono
constexpr int audio_stall_samples = audio_rate;            // a queue grown to 1 s: the device stopped playing
constexpr int64_t audio_snap_ns = 40000000;                // the schedule jumps to the sound when this far off
constexpr int audio_follow_divisor = 16;                   // otherwise it moves 1/16 of the way per frame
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
};

AudioFeed feed;
uint32_t overlay_image[overlay_width * overlay_height];

struct Window {
    WindowOptions options;
    SDL_AudioDeviceID audio;  // 0: muted or no device
    bool audio_started;      // the device plays; it starts once the first 60 ms are queued
    int64_t schedule_start_ns;  // wall time at which frame 0 was due; frame n is due frame_offset_ns(n) later
    int64_t last_picture_ns;    // wall time of the last picture shown
    bool closed;             // the window was closed: the show ends
    WindowReport report;     // since the last frame: keys for the show's keyboard buffer, the pause
    int64_t frame_number;    // of the frame being presented
    InputClocks frame_now;   // its show time: a key pressed now enters the buffer then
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
    int frame_scene;         // the scene of the frame being presented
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

// The renderer draws only what changed since the last picture (the overlay
// included), or nothing.
void draw_picture(const Frame& frame) {
    render_frame(frame.pixels, frame.colours, overlay_content_empty(win.overlay) ? nullptr : overlay_image,
                 win.overlay_changed);
    win.overlay_changed = false;
    win.last_picture_ns = host_ns();
}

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

float towards(float now, float wanted, float step) {
    if (now < wanted) return now + step < wanted ? now + step : wanted;
    return now - step > wanted ? now - step : wanted;
}

// The device's callback, on SDL's audio thread: the ring's samples at the
// window's level. Paused, once faded out, it plays silence and takes nothing.
void feed_device(void*, Uint8* stream, int bytes) {
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    const int count = bytes / audio_bytes_per_sample;
    uint32_t taken = feed.taken.load(std::memory_order_relaxed);
    const uint32_t written = feed.written.load(std::memory_order_acquire);
    const uint32_t dropped = feed.dropped_until.load(std::memory_order_acquire);
    if (static_cast<int32_t>(dropped - taken) > 0) taken = dropped;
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
}

// Go on without sound, at the same pace: the wall-clock schedule takes over
// from the frame being shown now.
void audio_lost(const char* why) {
    if (!win.audio) return;
    std::fprintf(stderr, "%s: audio device %s: playing on silently\n", win.options.title, why);
    SDL_CloseAudioDevice(win.audio);
    win.audio = 0;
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

// Queues the frame's sound and waits for its moment; false when the host is
// behind and the picture should be dropped. The device takes the queue in
// blocks of 10.7 ms, so the queue alone would show the frames in uneven steps:
// the pictures keep a wall-clock schedule instead, and the schedule follows the
// sound, gently (a fraction of the error per frame) or at once when far off.
bool pace_by_audio(const Frame& frame) {
    int before = queued_samples();
    if (!win.options.host_pace || before < audio_host_limit_samples) queue_audio(frame.audio, frame.audio_samples);
    int queued = queued_samples();
    if (!win.audio_started) {
        if (queued >= audio_target_samples) {
            SDL_PauseAudioDevice(win.audio, 0);
            if (!win.paused) feed.paused.store(false, std::memory_order_relaxed);  // after a seek: fades in
            win.audio_started = true;
            win.schedule_start_ns = host_ns() - frame_offset_ns(frame.number);
        }
        return true;
    }
    if (win.options.host_pace) return frame.now - frame.end < frame_clocks;
    if (queued > audio_stall_samples) {
        audio_lost("stopped playing");
        return true;
    }
    if (before < audio_low_water_samples) return false;
    // When the queue will be down to the target again: this frame's sound is due then.
    int64_t sound_due = host_ns() + int64_t{queued - audio_target_samples} * ns_per_second / audio_rate;
    int64_t error = sound_due - (win.schedule_start_ns + frame_offset_ns(frame.number));
    win.schedule_start_ns += error > audio_snap_ns || error < -audio_snap_ns ? error : error / audio_follow_divisor;
    wait_until(win.schedule_start_ns + frame_offset_ns(frame.number));
    return true;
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

// F12: the frame on the window now, as a 4:3 PNG.
void take_screenshot(const Frame& frame) {
    win.screenshot_wanted = false;
    std::string path, error;
    const std::string name = screenshot_name(win.options.title, frame.scene, frame.now);
    if (screenshot_write(win.options.screenshots, name, frame.pixels, frame.colours, &path, &error)) {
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

// Paused: the frame stays on the window under the pause card, the sound fades
// out and the show is held here, while the window still answers its events.
void hold_paused(const Frame& frame) {
    const int64_t began = host_ns();
    feed.paused.store(true, std::memory_order_relaxed);
    typematic_stop(win.typematic);
    while (win.paused && !stopping() && !win.seek_wanted) {
        if (win.screenshot_wanted) take_screenshot(frame);
        refresh_overlay();
        draw_picture(frame);  // draws nothing unless the overlay or the window changed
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
    if (!stopping()) draw_picture(frame);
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
    win.frame_number = frame.number;
    win.frame_scene = frame.scene;
    win.frame_now = frame.now;
    win.keys_reported = 0;
    win.report = WindowReport{};
    if (frame.number == 0 || win.seeked) {  // the schedule starts afresh: this frame is due now
        win.last_picture_ns = host_ns();
        win.schedule_start_ns = win.last_picture_ns - frame_offset_ns(frame.number);
    }
    win.seeked = false;
    // The repeats due by the end of the next frame, handed over now: the show
    // takes each at its own moment (one already past would come at the boundary).
    InputClocks repeats[max_keys_per_frame];
    const int repeat_count = typematic_due(win.typematic, frame.now + frame_clocks, repeats, max_keys_per_frame);
    for (int i = 0; i < repeat_count; ++i) add_key(repeats[i]);
    poll_events();
    refresh_overlay();
    bool in_time = true;
    if (win.audio) {
        in_time = pace_by_audio(frame);
    } else if (win.options.host_pace) {
        in_time = frame.now - frame.end < frame_clocks;  // more frame boundaries already passed: this one is old
    } else {
        in_time = pace_by_wall_clock(frame);
    }
    if (!in_time) render_count_late();
    refresh_overlay();
    if (!stopping() && (in_time || host_ns() - win.last_picture_ns >= max_picture_gap_ns || win.paused ||
                        win.screenshot_wanted))
        draw_picture(frame);
    if (win.screenshot_wanted && !stopping()) take_screenshot(frame);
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
    feed.paused.store(false);
    feed.silent.store(false);
    feed.volume_percent.store(win.volume_percent);
    feed.samples_percent = win.options.samples_percent > 0 ? win.options.samples_percent : 1;
    feed.volume_ramp = volume_ramp_step * 100.0f / static_cast<float>(feed.samples_percent);
    feed.pause_gain = 1;
    feed.volume_gain = static_cast<float>(win.volume_percent) / static_cast<float>(feed.samples_percent);
    win.audio = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    quiet_stderr_end(saved_stderr);
    if (!win.audio) {
        std::fprintf(stderr, "%s: no audio device (%s): playing on silently\n", win.options.title, SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void destroy_all() {
    if (win.audio) SDL_CloseAudioDevice(win.audio);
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
        // Let the show's last sound play out, within limits.
        if (!win.audio_started) SDL_PauseAudioDevice(win.audio, 0);
        int64_t until = host_ns() + final_sound_ns;
        while (queued_samples() > 0 && host_ns() < until) sleep_ns(max_wait_step_ns);
        int64_t device_ns = int64_t{audio_device_samples} * ns_per_second / audio_rate;
        sleep_ns(until - host_ns() < device_ns ? until - host_ns() : device_ns);
    }
    destroy_all();
}
