// SPDX-License-Identifier: MIT
#include "presenters/window/window_overlay.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "player/controls.h"
#include "player/moment.h"
#include "presenters/window/window_keys.h"
#include "units/events.h"

namespace {

// Turns the viewer's overlay state into one ARGB image, starting from a fully transparent one and
// drawing just the cards that are wanted. Each card works out its own rectangle, draws a panel and
// sets text on it, and all of that ends in one clipped fill. Pixels are stored, not blended, so
// whatever is drawn later replaces what lies beneath, alpha included, and the order of drawing
// matters. Two comparisons on the same state tell a caller whether it changed and whether there is
// anything to draw.
constexpr uint32_t panel_colour = 0xC8000010u;   // dark, three quarters opaque: the picture shows through
constexpr uint32_t edge_colour = 0xE05555FFu;    // the CGA's light blue
constexpr uint32_t text_colour = 0xFFFFFFFFu;
constexpr uint32_t title_colour = 0xFF55FFFFu;   // light cyan
constexpr uint32_t quiet_colour = 0xFFAAAAAAu;
constexpr uint32_t chapter_colours[2] = {0xFF0000AAu, 0xFF00AAAAu};  // blue and cyan by turns
constexpr uint32_t current_chapter_colour = 0xFF55FFFFu;             // the scene on the window, light cyan
constexpr uint32_t position_colour = 0xFFFFFFFFu;
constexpr int glyph_size = 8;

struct Canvas {
    uint32_t* image;
    GlyphSource glyph;
};

// Clips to the image, so callers may pass rectangles that hang over an edge: x = -3 with w = 5
// fills columns 0 and 1. A width or height of zero or less draws nothing.
void fill(Canvas& c, int x, int y, int w, int h, uint32_t colour) {
    for (int row = y < 0 ? 0 : y; row < y + h && row < overlay_height; ++row)
        for (int col = x < 0 ? 0 : x; col < x + w && col < overlay_width; ++col)
            c.image[row * overlay_width + col] = colour;
}

// A panel with a one-pixel edge.
void panel(Canvas& c, int x, int y, int w, int h) {
    // The edge is a full rectangle whose inside the second fill overwrites; as nothing blends, the
    // inside keeps the panel's own alpha.
    fill(c, x, y, w, h, edge_colour);
    fill(c, x + 1, y + 1, w - 2, h - 2, panel_colour);
}

// One byte is one glyph: "PAUSED" at scale 4 is 6 x 8 x 4 = 192 pixels wide.
int text_width(const char* text, int scale) { return static_cast<int>(std::strlen(text)) * glyph_size * scale; }

// Only the set bits are painted, each as a scale x scale square, so the panel shows between them.
// Text never wraps and is cut only at the image's edge, not at its panel's.
void text(Canvas& c, int x, int y, const char* s, int scale, uint32_t colour) {
    for (; *s; ++s, x += glyph_size * scale) {
        const uint8_t* rows = c.glyph(static_cast<uint8_t>(*s));
        for (int gy = 0; gy < glyph_size; ++gy)
            for (int gx = 0; gx < glyph_size; ++gx)
                if (rows[gy] & (0x80 >> gx)) fill(c, x + gx * scale, y + gy * scale, scale, scale, colour);
    }
}

void centred_text(Canvas& c, int y, const char* s, int scale, uint32_t colour) {
    text(c, (overlay_width - text_width(s, scale)) / 2, y, s, scale, colour);
}

constexpr const char* help_title = "The viewer's keys";
constexpr const char* help_footer[] = {
    "Any other key goes to the show: it ends the",
    "running timed scene. A key pressed while no",
    "scene looks waits in the keyboard buffer.",
};
constexpr int line_height = 12;

// The host keys, centred.
void help_card(Canvas& c) {
    // The keys are counted first because the card's height, and so its centred top, depends on
    // them. The drawing loop below must use the same test.
    int keys = 0;
    for (int i = 0; i < control_count; ++i) keys += controls[i].hosts & in_window ? 1 : 0;
    constexpr int footer = sizeof help_footer / sizeof *help_footer;
    const int w = 400;
    // Must grow with the row steps below: 15 keys and the three footer lines give 42 + 180 + 10 +
    // 36 + 12 = 280.
    const int h = 16 + 16 + 10 + keys * line_height + 10 + footer * line_height + 12;
    const int x = (overlay_width - w) / 2, y = (overlay_height - h) / 2;
    panel(c, x, y, w, h);
    centred_text(c, y + 12, help_title, 2, title_colour);
    int row = y + 12 + 16 + 12;
    for (int i = 0; i < control_count; ++i) {
        if (!(controls[i].hosts & in_window)) continue;
        // The card has room for 46 characters at this indent (24 + 46 x 8 = 392 of 400); a longer
        // line would run over its edge.
        char line[64];
        control_line(controls[i], line, sizeof line);
        text(c, x + 24, row, line, 1, text_colour);
        row += line_height;
    }
    row += 10;
    for (const char* line : help_footer) {
        text(c, x + 24, row, line, 1, quiet_colour);
        row += line_height;
    }
}

// Large in the middle; a banner along the top when the help card has the middle.
void pause_card(Canvas& c, bool banner) {
    constexpr const char* word = "PAUSED";
    constexpr const char* hint = "Pause or Ctrl+P resumes; , . step a frame";
    const int scale = banner ? 2 : 4;
    // The wider of the two lines decides, with 24 pixels each side and at least 240. The hint's 41
    // characters need 328 + 48 = 376, more than the word at either scale.
    int w = text_width(word, scale) + 48 < 240 ? 240 : text_width(word, scale) + 48;
    if (text_width(hint, 1) + 48 > w) w = text_width(hint, 1) + 48;
    const int h = 12 + 8 * scale + 10 + 8 + 12;
    const int x = (overlay_width - w) / 2, y = banner ? 12 : (overlay_height - h) / 2;
    panel(c, x, y, w, h);
    centred_text(c, y + 12, word, scale, text_colour);
    centred_text(c, y + 12 + 8 * scale + 10, hint, 1, quiet_colour);
}

constexpr int bar_width = overlay_width - 40;
// The strip starts 10 + 8 + 8 = 26 below the panel's top and ends at 36, which leaves 12 of the 48
// under it.
constexpr int bar_height = 12 + 8 + 8 + 10 + 10;
constexpr int strip_height = 10;

// Along the bottom: the time and the scene, then the chapters as a strip of
// blocks as long as the scenes last, the scene on the window lit and the
// position a white tick through the strip.
void seek_bar(Canvas& c, const SeekBar& bar) {
    const int x = (overlay_width - bar_width) / 2, y = overlay_height - 10 - bar_height;
    panel(c, x, y, bar_width, bar_height);
    char line[64];
    std::snprintf(line, sizeof line, "%s   S%d", moment_text(bar.frame).c_str(), bar.scene);
    text(c, x + 12, y + 10, line, 1, text_colour);
    if (bar.end_frame > 0) {
        // Kept in a named string because the pointer taken from it is used twice in the next
        // statements.
        const std::string end = moment_text(bar.end_frame);
        const char* total = end.c_str();
        text(c, x + bar_width - 12 - text_width(total, 1), y + 10, total, 1, quiet_colour);
    }
    // Without a known end there is no scale for the strip, and column() would divide by zero; the
    // time and scene are already drawn.
    if (bar.end_frame <= 0) return;
    const int strip_x = x + 12, strip_w = bar_width - 24, strip_y = y + 10 + 8 + 8;
    auto column = [&](int64_t frame) {
        // A frame outside the show is held at the nearer end, so the tick stays on the strip. Of
        // 1000 frames, frame 250 lands a quarter of the way along.
        const int64_t clipped = frame < 0 ? 0 : frame > bar.end_frame ? bar.end_frame : frame;
        return strip_x + static_cast<int>(clipped * strip_w / bar.end_frame);
    };
    if (bar.scene_starts) {
        for (int scene = 0; scene < show_scene_count; ++scene) {
            const int from = column(bar.scene_starts[scene]);
            // A scene lasts until the next one starts; the last has no next and runs to the
            // strip's right end.
            const int to = scene + 1 < show_scene_count ? column(bar.scene_starts[scene + 1]) : strip_x + strip_w;
            const uint32_t colour = scene == bar.scene ? current_chapter_colour : chapter_colours[scene % 2];
            // A dark gap between scenes; the shortest ones (S16: 10 ms) still a column.
            fill(c, from, strip_y, to - from > 1 ? to - from - 1 : 1, strip_height, colour);
        }
    } else {
        fill(c, strip_x, strip_y, strip_w, strip_height, chapter_colours[0]);
    }
    // Drawn last to lie over the chapters: three columns centred on the position, reaching 3
    // pixels above and below the strip.
    fill(c, column(bar.frame) - 1, strip_y - 3, 3, strip_height + 6, position_colour);
}

// `above` lifts the note clear of whatever already stands along the bottom.
void note_strip(Canvas& c, const char* note, int above) {
    const int w = text_width(note, 1) + 24;
    const int h = 8 + 12;
    panel(c, (overlay_width - w) / 2, overlay_height - h - 10 - above, w, h);
    centred_text(c, overlay_height - h - 10 - above + 6, note, 1, text_colour);
}

}  // namespace

// The fields of a hidden seek bar are ignored, so they cause no redraw. The scene starts are
// compared by pointer, not by the frames they hold.
bool overlay_content_same(const OverlayContent& a, const OverlayContent& b) {
    const bool same_bar = a.seek.shown == b.seek.shown &&
                          (!a.seek.shown || (a.seek.frame == b.seek.frame && a.seek.scene == b.seek.scene &&
                                             a.seek.end_frame == b.seek.end_frame &&
                                             a.seek.scene_starts == b.seek.scene_starts));
    return a.help == b.help && a.paused == b.paused && same_bar && std::strcmp(a.note, b.note) == 0;
}

bool overlay_content_empty(const OverlayContent& content) {
    return !content.help && !content.paused && !content.seek.shown && content.note[0] == '\0';
}

void overlay_compose(uint32_t* image, const OverlayContent& content, GlyphSource glyph) {
    std::memset(image, 0, sizeof(uint32_t) * overlay_width * overlay_height);
    Canvas c{image, glyph};
    if (content.help) help_card(c);
    if (content.paused) pause_card(c, content.help);
    if (content.seek.shown) seek_bar(c, content.seek);
    // The bar's top is 10 + 48 = 58 pixels from the bottom and the lifted note ends at 10 + 54 =
    // 64, which leaves a gap of 6.
    if (content.note[0]) note_strip(c, content.note, content.seek.shown ? bar_height + 6 : 0);
}
