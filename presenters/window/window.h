// SPDX-License-Identifier: MIT
#pragma once
// The window presenter: the picture at 4:3 with sharp pixels, the speaker on the
// audio device (the master clock of the pacing), key presses for the show, and
// the viewer's own controls (presenters/window/window_keys.h): pause, seeking and
// frame steps, fullscreen, screenshots, the window's volume, a help card.
#include <csignal>
#include <cstdint>
#include <string>

#include "player/seek_rules.h"
#include "presenters/crt_look.h"
#include "presenters/window/window_layout.h"
#include "units/frame.h"

struct WindowOptions {
    const char* title = "vorlan";
    bool fullscreen = false;
    bool start_paused = false;  // paused on the first picture, as a player opened on a moment
    int scale = 0;           // window size as scale x (320 x 240); 0: a size that fits the desktop
    bool mute = false;       // no audio device; same timing
    bool host_pace = false;  // --speed host: show time already follows the wall clock
    const volatile std::sig_atomic_t* stop_requested = nullptr;  // set by a signal: waits end at once
    void (*display_lost)(const char* why) = nullptr;  // the X display or the window went away: the host cleans up and exits, never returns
    Look look = Look::sharp;  // crt: the tube of presenters/crt_look.h
    const uint8_t* (*glyph)(uint8_t code) = nullptr;  // the show's 8x8 font, for the viewer's cards and notes
    std::string screenshots;  // folder of the F12 screenshots; empty: the current folder
    Scaling scaling = Scaling::sharp;  // how the picture fills the window (presenters/window/window_layout.h)
    int volume_percent = 100;   // --volume: the level the volume keys start from and show
    int samples_percent = 100;  // the level the frames' samples are made at (0: silence, which no key raises)
    // The seek bar's chapters and the scene keys' targets: the frames in which
    // S0..S19 begin in a run without keys, and the frame after the last (the
    // strip's end). Null, 0: not known at this pace.
    const int64_t* scene_starts = nullptr;
    int64_t end_frame = 0;
    // Where the seek keys go: this run's scene starts as far as it knows them
    // (the host keeps them current, keys included). Null: no seeking.
    const RunScenes* run_scenes = nullptr;
};

// Opens the window (and the audio device unless muted). False, with a one-line
// reason, when no display can be opened.
bool window_open(const WindowOptions& options, std::string* error);
// The window plays frames with sound: they must carry their samples.
bool window_wants_audio();
// Work the host may do while the window waits for a frame's moment or stands
// paused, at most budget_ns at a time; it returns false once none is left.
void window_set_work_ahead(bool (*work)(void* context, int64_t budget_ns), void* context);

constexpr int max_keys_per_frame = keyboard_buffer_keys + 1;  // one more than the buffer holds: the one it forgets

// What happened while a frame was shown.
struct WindowReport {
    int keys_pressed;  // keys for the show's keyboard buffer (modifiers alone and the window's own keys are none)
    InputClocks key_at[max_keys_per_frame];  // the show time of each: the frame's `now`, or a held key's repeat
    bool closed;       // the window was closed (or Ctrl+Q): the show ends
    int64_t paused_ns;  // wall time the viewer held the show paused: show time stood still meanwhile
    bool seek;          // a seek key: the next frame to present is seek_to's (the keys above come first)
    SeekTarget seek_to; // a frame, or a scene's start in this run
};
// Shows the frame and plays its sound, paced: returns at the frame's moment.
WindowReport window_present(const Frame& frame);
void window_close();
