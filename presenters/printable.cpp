// SPDX-License-Identifier: MIT
#include "presenters/printable.h"

namespace {

// Length of the UTF-8 sequence starting at `at`, 0 when it is not one (overlong,
// surrogate, beyond U+10FFFF or cut short).
size_t utf8_length(std::string_view text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length;
    unsigned minimum;
    unsigned code;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, minimum = 0x80, code = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, minimum = 0x800, code = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, minimum = 0x10000, code = lead & 0x07u;
    else return 0;
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3Fu);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code >= 0x80 && code < 0xA0) return 0;  // C1 controls: some terminals act on them
    return length;
}

}  // namespace

std::string printable(std::string_view text, size_t cap) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        size_t take = 1;
        std::string piece;
        if (c >= 0x20 && c < 0x7F) {
            piece.assign(1, static_cast<char>(c));
        } else if (c >= 0x80 && (take = utf8_length(text, at)) > 0) {
            piece.assign(text.substr(at, take));
        } else {
            take = 1;
            piece = {'\\', 'x', hex[c >> 4], hex[c & 15]};
        }
        if (out.size() + piece.size() > cap) {
            out += "\u2026";
            return out;
        }
        out += piece;
        at += take;
    }
    return out;
}

// Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "\"" + string.
std::string in_quotes(std::string_view text) {
    std::string quoted = "\"";
    quoted += printable(text);
    quoted += '"';
    return quoted;
}
