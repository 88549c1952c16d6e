// SPDX-License-Identifier: MIT
#pragma once
// The viewer's overlay: what the window draws over the show's picture and only
// there (never in the frame buffer, a recording or a snapshot): the help card,
// the pause card, the seek bar and brief notes. Text is set in the show's own 8x8 font over a
// translucent dark panel, in an image of overlay_width x overlay_height over the
// picture's rectangle (presenters/window/window_render.h).
#include <cstdint>

#include "presenters/window/window_render.h"

// The 8x8 glyph of a code page 437 character: row 0 on top, bit 7 the leftmost
// pixel. The font belongs to the show's devices; the program hands it over.
using GlyphSource = const uint8_t* (*)(uint8_t code);

constexpr int max_note_bytes = 96;

// Where the show is, for a while after each seek: the show time, the scene and
// a strip of the twenty scenes with the position marked.
struct SeekBar {
    bool shown;
    int64_t frame;                // the frame on the window (its show time: frame x 19 912 clocks)
    int scene;
    int64_t end_frame;            // the show's end: the strip's right edge; 0: unknown, no strip
    const int64_t* scene_starts;  // the frames in which S0..S19 begin; null: no chapters
};

struct OverlayContent {
    bool help;                   // the card of the host keys
    bool paused;                 // the pause card
    SeekBar seek;
    char note[max_note_bytes];   // a brief note along the bottom; empty: none
};

bool overlay_content_same(const OverlayContent& a, const OverlayContent& b);
bool overlay_content_empty(const OverlayContent& content);

// Draws `content` into `image` (overlay_width x overlay_height ARGB8888,
// straight alpha), all of it: what no card covers is transparent.
void overlay_compose(uint32_t* image, const OverlayContent& content, GlyphSource glyph);
