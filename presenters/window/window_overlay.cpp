// SPDX-License-Identifier: MIT
#include "presenters/window/window_overlay.h"

#include <cstring>

#include "presenters/window/window_keys.h"

namespace {

constexpr uint32_t panel_colour = 0xC8000010u;   // dark, three quarters opaque: the picture shows through
constexpr uint32_t edge_colour = 0xE05555FFu;    // the CGA's light blue
constexpr uint32_t text_colour = 0xFFFFFFFFu;
constexpr uint32_t title_colour = 0xFF55FFFFu;   // light cyan
constexpr uint32_t quiet_colour = 0xFFAAAAAAu;
constexpr int glyph_size = 8;

struct Canvas {
    uint32_t* image;
    GlyphSource glyph;
};

void fill(Canvas& c, int x, int y, int w, int h, uint32_t colour) {
    for (int row = y < 0 ? 0 : y; row < y + h && row < overlay_height; ++row)
        for (int col = x < 0 ? 0 : x; col < x + w && col < overlay_width; ++col)
            c.image[row * overlay_width + col] = colour;
}

// A panel with a one-pixel edge.
void panel(Canvas& c, int x, int y, int w, int h) {
    fill(c, x, y, w, h, edge_colour);
    fill(c, x + 1, y + 1, w - 2, h - 2, panel_colour);
}

int text_width(const char* text, int scale) { return static_cast<int>(std::strlen(text)) * glyph_size * scale; }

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
    constexpr int keys = sizeof host_key_lines / sizeof *host_key_lines;
    constexpr int footer = sizeof help_footer / sizeof *help_footer;
    const int w = 400;
    const int h = 16 + 16 + 10 + keys * line_height + 10 + footer * line_height + 12;
    const int x = (overlay_width - w) / 2, y = (overlay_height - h) / 2;
    panel(c, x, y, w, h);
    centred_text(c, y + 12, help_title, 2, title_colour);
    int row = y + 12 + 16 + 12;
    for (const char* line : host_key_lines) {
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
    constexpr const char* hint = "Pause or Ctrl+P resumes";
    const int scale = banner ? 2 : 4;
    const int w = text_width(word, scale) + 48 < 240 ? 240 : text_width(word, scale) + 48;
    const int h = 12 + 8 * scale + 10 + 8 + 12;
    const int x = (overlay_width - w) / 2, y = banner ? 12 : (overlay_height - h) / 2;
    panel(c, x, y, w, h);
    centred_text(c, y + 12, word, scale, text_colour);
    centred_text(c, y + 12 + 8 * scale + 10, hint, 1, quiet_colour);
}

void note_strip(Canvas& c, const char* note) {
    const int w = text_width(note, 1) + 24;
    const int h = 8 + 12;
    panel(c, (overlay_width - w) / 2, overlay_height - h - 10, w, h);
    centred_text(c, overlay_height - h - 10 + 6, note, 1, text_colour);
}

}  // namespace

bool overlay_content_same(const OverlayContent& a, const OverlayContent& b) {
    return a.help == b.help && a.paused == b.paused && std::strcmp(a.note, b.note) == 0;
}

bool overlay_content_empty(const OverlayContent& content) {
    return !content.help && !content.paused && content.note[0] == '\0';
}

void overlay_compose(uint32_t* image, const OverlayContent& content, GlyphSource glyph) {
    std::memset(image, 0, sizeof(uint32_t) * overlay_width * overlay_height);
    Canvas c{image, glyph};
    if (content.help) help_card(c);
    if (content.paused) pause_card(c, content.help);
    if (content.note[0]) note_strip(c, content.note);
}
