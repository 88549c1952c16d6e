#include "presenters/window/window.h"

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "presenters/window/window_render.h"
#include "presenters/window/x_display.h"
#include "units/host_clock.h"

// Pacing, at the default speed: the audio device is the master clock. Each frame's
// sound is queued and the frame is shown when the queue is down to about
// audio_target_samples again, so show time runs at the device's rate and sound
// and picture never drift apart. A queue that has run nearly dry means the host
// fell behind: that frame's picture is dropped, its sound never. Without a device
// the frames keep a wall-clock schedule; with --speed host show time is wall time.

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

struct Window {
    WindowOptions options;
    SDL_AudioDeviceID audio;  // 0: muted or no device
    bool audio_started;      // the device plays; it starts once the first 60 ms are queued
    int64_t schedule_start_ns;  // wall time at which frame 0 was due; frame n is due frame_offset_ns(n) later
    int64_t last_picture_ns;    // wall time of the last picture shown
    bool closed;             // the window was closed: the show ends
    int keys_pressed;        // since the last frame: for the show's keyboard buffer
    int64_t frame_number;    // of the frame being presented
};

Window win;

int64_t host_ns() { return host_clock_ns(); }
void sleep_ns(int64_t ns) { host_sleep_ns(ns); }

// Wall time from frame 0 to frame n at the CGA's rate.
int64_t frame_offset_ns(int64_t n) {
    return static_cast<int64_t>(static_cast<__int128>(n) * frame_clocks * ns_per_second / timer_hz);
}

bool stopping() { return win.closed || (win.options.stop_requested && *win.options.stop_requested); }

// Modifier and lock keys alone put nothing in the PC's keyboard buffer: Alt-Tab
// away from the window must not end a scene.
bool is_modifier_key(SDL_Keycode key) {
    switch (key) {
        case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
        case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE:
        case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
            return true;
        default:
            return false;
    }
}

void audio_lost(const char* why);

void poll_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                win.closed = true;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) win.closed = true;
                break;
            case SDL_KEYDOWN:
                if (event.key.repeat == 0 && !is_modifier_key(event.key.keysym.sym)) ++win.keys_pressed;
                break;
            case SDL_AUDIODEVICEREMOVED:
                if (!event.adevice.iscapture && event.adevice.which == win.audio) audio_lost("removed");
                break;
            default:
                break;
        }
    }
}

// The renderer draws only what changed since the last picture, or nothing.
void draw_picture(const Frame& frame) {
    render_frame(frame.pixels, frame.colours, nullptr, false);
    win.last_picture_ns = host_ns();
}

int queued_samples() { return static_cast<int>(SDL_GetQueuedAudioSize(win.audio) / audio_bytes_per_sample); }

// Go on without sound, at the same pace: the wall-clock schedule takes over
// from the frame being shown now.
void audio_lost(const char* why) {
    if (!win.audio) return;
    std::fprintf(stderr, "%s: audio device %s: playing on silently\n", win.options.title, why);
    SDL_CloseAudioDevice(win.audio);
    win.audio = 0;
    win.schedule_start_ns = host_ns() - frame_offset_ns(win.frame_number);
}

// Sleeps until `due` (wall time), looking at events and stop requests meanwhile.
void wait_until(int64_t due) {
    for (int64_t now = host_ns(); now < due && !stopping(); now = host_ns()) {
        sleep_ns(due - now < max_wait_step_ns ? due - now : max_wait_step_ns);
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
    if (!win.options.host_pace || before < audio_host_limit_samples)
        SDL_QueueAudio(win.audio, frame.audio, frame.audio_samples * audio_bytes_per_sample);
    int queued = queued_samples();
    if (!win.audio_started) {
        if (queued >= audio_target_samples) {
            SDL_PauseAudioDevice(win.audio, 0);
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

WindowReport window_present(const Frame& frame) {
    win.frame_number = frame.number;
    win.keys_pressed = 0;
    if (frame.number == 0) win.schedule_start_ns = win.last_picture_ns = host_ns();
    poll_events();
    bool in_time = true;
    if (win.audio) {
        in_time = pace_by_audio(frame);
    } else if (win.options.host_pace) {
        in_time = frame.now - frame.end < frame_clocks;  // more frame boundaries already passed: this one is old
    } else {
        in_time = pace_by_wall_clock(frame);
    }
    if (!in_time) render_count_late();
    if (!stopping() && (in_time || host_ns() - win.last_picture_ns >= max_picture_gap_ns)) draw_picture(frame);
    return WindowReport{win.keys_pressed, win.closed};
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
    wanted.callback = nullptr;  // queued with SDL_QueueAudio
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

bool fail(std::string* error, const char* what) {
    *error = std::string(what) + " (" + SDL_GetError() + ")";
    destroy_all();
    return false;
}

}  // namespace

bool window_open(const WindowOptions& options, std::string* error) {
    win = Window{};
    win.options = options;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT and SIGTERM belong to main
    SDL_SetHint(SDL_HINT_APP_NAME, options.title);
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
    if (driver && !std::strcmp(driver, "x11") && options.display_lost) watch_x_display(options.display_lost);

    open_audio();
    return true;
}

bool window_wants_audio() { return win.audio != 0; }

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
