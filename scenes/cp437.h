// SPDX-License-Identifier: MIT
#pragma once
// Texts are written in the source as the characters they display and turned
// into code-page-437 bytes at compile time:
//     constexpr auto row = cp437("██ █ ▄▀");   // row.view(): the bytes to print
// A character that code page 437 cannot show does not compile.
#include <cstddef>
#include <cstdint>
#include <string_view>

// clang before 15 does not take a consteval call inside another consteval
// function (text_screens.cpp's rows) for a constant expression: there the
// conversion is constexpr, still done at compile time for every constexpr
// text, and a bad character still fails to compile where it is constant-evaluated.
#if defined(__clang__) && __clang_major__ < 15
#define CP437_CONSTEVAL constexpr
#else
#define CP437_CONSTEVAL consteval
#endif

namespace cp437_detail {

// The character each byte 0x80..0xFF displays.
constexpr char32_t upper_half[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC,
    0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310,
    0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0,
};

// The pictures of the control codes 0x01..0x1F, and 0x7F.
constexpr char32_t control_pictures[32] = {
    0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t house = 0x2302;

CP437_CONSTEVAL uint8_t byte_for(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<uint8_t>(c);
    if (c == house) return 0x7F;
    for (int i = 1; i < 32; ++i)
        if (control_pictures[i] == c) return static_cast<uint8_t>(i);
    for (int i = 0; i < 128; ++i)
        if (upper_half[i] == c) return static_cast<uint8_t>(0x80 + i);
    throw "this character has no code-page-437 byte";
}

}  // namespace cp437_detail

template <size_t Capacity>
struct Cp437Text {
    char bytes[Capacity];
    size_t size;
    constexpr std::string_view view() const { return {bytes, size}; }
};

template <size_t N>
CP437_CONSTEVAL Cp437Text<N> cp437(const char (&utf8)[N]) {
    Cp437Text<N> text{};
    size_t at = 0;
    while (at + 1 < N) {  // the literal's final NUL is not part of the text
        auto lead = static_cast<unsigned char>(utf8[at]);
        char32_t c = 0;
        int continuation = 0;
        if (lead < 0x80) c = lead;
        else if ((lead & 0xE0) == 0xC0) c = lead & 0x1F, continuation = 1;
        else if ((lead & 0xF0) == 0xE0) c = lead & 0x0F, continuation = 2;
        else if ((lead & 0xF8) == 0xF0) c = lead & 0x07, continuation = 3;
        else throw "malformed UTF-8";
        ++at;
        for (int i = 0; i < continuation; ++i, ++at) {
            if (at + 1 >= N || (static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80) throw "malformed UTF-8";
            c = (c << 6) | (static_cast<unsigned char>(utf8[at]) & 0x3F);
        }
        text.bytes[text.size++] = static_cast<char>(cp437_detail::byte_for(c));
    }
    return text;
}
