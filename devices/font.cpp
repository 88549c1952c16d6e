// SPDX-License-Identifier: MIT
// The glyph bitmaps, parsed at compile time from the '#'/'.' art in
// font_glyphs.inc so the source shows what each character looks like.
#include "devices/font.h"

#include <array>
#include <string_view>

namespace {

using GlyphBits = std::array<uint8_t, 8>;  // one byte per pixel row, top first; bit 7 = leftmost pixel
using GlyphTable = std::array<GlyphBits, 256>;

constexpr std::string_view glyph_art =
#include "devices/font_glyphs.inc"
    ;

constexpr int art_well_formed = -1;

// Removes the next line, without its newline, from the front of `rest`.
constexpr std::string_view take_line(std::string_view& rest) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return line;
}

// Blank lines separate glyphs; empty once the text runs out.
constexpr std::string_view take_nonblank_line(std::string_view& rest) {
    while (!rest.empty()) {
        const std::string_view line = take_line(rest);
        if (!line.empty()) return line;
    }
    return {};
}

constexpr int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "// 0xNN", optionally followed by " name".
constexpr bool is_label_of(std::string_view line, int code) {
    constexpr std::string_view prefix = "// 0x";
    if (!line.starts_with(prefix) || line.size() < prefix.size() + 2) return false;
    const int high = hex_digit(line[prefix.size()]);
    const int low = hex_digit(line[prefix.size() + 1]);
    if (high < 0 || low < 0 || high * 16 + low != code) return false;
    return line.size() == prefix.size() + 2 || line[prefix.size() + 2] == ' ';
}

constexpr bool is_pixel_row(std::string_view line) {
    return line.size() == 8 && line.find_first_not_of("#.") == std::string_view::npos;
}

// The code of the first glyph whose label is missing or out of order or whose
// art is not 8 rows of 8 pixels (256: text after the last glyph).
consteval int first_malformed_glyph(std::string_view art) {
    for (int code = 0; code < 256; ++code) {
        if (!is_label_of(take_nonblank_line(art), code)) return code;
        for (int row = 0; row < 8; ++row)
            if (!is_pixel_row(take_line(art))) return code;
    }
    return take_nonblank_line(art).empty() ? art_well_formed : 256;
}

consteval GlyphTable parse_glyphs(std::string_view art) {
    GlyphTable table{};
    for (GlyphBits& glyph_bits : table) {
        take_nonblank_line(art);  // the label, checked above
        for (uint8_t& bits : glyph_bits) {
            bits = 0;
            for (const char pixel : take_line(art)) bits = uint8_t(bits << 1 | (pixel == '#'));
        }
    }
    return table;
}

// On failure the compiler shows the offending code as the left operand.
static_assert(first_malformed_glyph(glyph_art) == art_well_formed,
              "font_glyphs.inc: each glyph needs its label \"// 0xNN\" in order and 8 rows of 8 '#'/'.'");

constexpr GlyphTable glyph_table = parse_glyphs(glyph_art);

}  // namespace

const uint8_t* glyph(uint8_t code) { return glyph_table[code].data(); }
