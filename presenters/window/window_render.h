// SPDX-License-Identifier: MIT
#pragma once
// Drawing the window: the show's picture at 4:3 and, over it, the viewer's
// overlay (pause, notes, the help card). The overlay is the window's own: it
// never enters the frame buffer, a recording or a snapshot.
#include <cstdint>
#include <string>

#include "presenters/crt_look.h"
#include "presenters/window/window_layout.h"
#include "units/frame.h"

// The overlay image covers the picture's rectangle: twice the picture's grid,
// so the 8x8 font gives 80 columns and 50 rows. ARGB8888, straight alpha;
// alpha 0 shows the picture.
constexpr int overlay_width = 2 * screen_width;
constexpr int overlay_height = 2 * screen_height;

// Draws the picture under these colours (uploaded only when it changed since the
// last call) and the overlay over it (null: none; uploaded only when
// `overlay_changed`), then presents. The first call shows the window.
// Call it for every frame to be shown: when neither the picture, the colours,
// the overlay nor the window (its size, an uncovered part) changed, it draws
// nothing at all; otherwise it draws only the window pixels that change.
void render_frame(const uint8_t* pixels, const Rgb colours[4], const uint32_t* overlay, bool overlay_changed);

struct RenderOptions {
    const char* title = "vorlan";
    int scale = 0;  // window size as scale x (320 x 240); 0: the largest that fits the screen
    bool fullscreen = false;
    Look look = Look::sharp;
    Scaling scaling = Scaling::sharp;
};

// Creates the window, hidden until the first picture, with its OpenGL context
// and shaders (SDL's video must be initialised). False with a one-line reason.
bool render_open(const RenderOptions& options, std::string* error);
void render_close();
// Desktop fullscreen on or off (a host key); the pointer hides in fullscreen.
void render_toggle_fullscreen();
// The SDL window, for its events; null before render_open.
struct SDL_Window* render_window();

// What the window did, for benchmarks: with VORLAN_WINDOW_STATS set in the
// environment, render_close prints it on stderr in one line. VORLAN_WINDOW_VERIFY
// also reads back every 16th drawing in parts and compares it with the whole.
struct RenderStats {
    int64_t frames;         // render_frame calls
    int64_t drawn;          // of them, those that drew anything
    int64_t late;           // frames the pacing found late (their picture dropped)
    double shaded_pixels;   // window pixels shaded, summed over the drawn frames
    int64_t window_pixels;  // the picture's rectangle, now
    int64_t verified;          // VORLAN_WINDOW_VERIFY: drawings in parts compared with the whole
    int64_t verify_differing;  // pixels that differed
};
RenderStats render_stats();
// The pacing's report: this frame was late.
void render_count_late();
