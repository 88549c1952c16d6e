#pragma once
// Drawing the window: the show's picture at 4:3 and, over it, the viewer's
// overlay (pause, notes, the help card). The overlay is the window's own: it
// never enters the frame buffer, a recording or a snapshot.
#include <cstdint>

#include "units/frame.h"

// The overlay image covers the picture's rectangle: twice the picture's grid,
// so the 8x8 font gives 80 columns and 50 rows. ARGB8888, straight alpha;
// alpha 0 shows the picture.
constexpr int overlay_width = 2 * screen_width;
constexpr int overlay_height = 2 * screen_height;

// Draws the picture under these colours (uploaded only when it changed since the
// last call) and the overlay over it (null: none; uploaded only when
// `overlay_changed`), then presents. The first call shows the window.
void render_frame(const uint8_t* pixels, const Rgb colours[4], const uint32_t* overlay, bool overlay_changed);
