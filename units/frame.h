// SPDX-License-Identifier: MIT
#pragma once
// What a presenter receives at every frame boundary: the picture under the
// colours of that moment and the speaker's sound of the frame's span.
#include <cstdint>

#include "units/time.h"

struct Rgb {
    uint8_t r, g, b;
};

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int audio_rate = 48000;          // samples per second of every audio output
constexpr int max_audio_per_frame = 1024;
constexpr int keyboard_buffer_keys = 15;   // the BIOS keyboard buffer's size: a 16th key is forgotten  // 19 912 clocks at 48 kHz: 801 or 802 samples

struct Frame {
    int64_t number;          // 0, 1, 2, ...
    InputClocks start, end;  // the show time this frame covers
    InputClocks now;         // show time when it was handed over: at or past `end` (far past when one cost
                             // spanned frames); inside the span for the last frame
    const uint8_t* pixels;   // 320 x 200 pixel values 0..3, row after row
    Rgb colours[4];          // displayed colour of each pixel value; [0] is also the border
    uint8_t background;      // RGBI colour number 0..15 of pixel value 0 and the border
    uint8_t palette;         // 0 or 1
    bool bright;
    const int16_t* audio;    // 48 kHz mono samples for [start, end), when sound was asked for
    int audio_samples;
    int scene;               // scene running, 0..19
    bool last;               // the show ended inside this frame
    int keys_waiting;        // keys in the keyboard buffer (0..keyboard_buffer_keys) at the frame's end
    bool scene_reads_keys;   // the running scene tests for a key after each of its frames
};

// FNV-1a 64 of the 64 000 pixel values, row after row: the trace's and the tests' picture digest.
inline uint64_t picture_digest(const uint8_t* pixels) {
    uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < screen_width * screen_height; ++i) hash = (hash ^ pixels[i]) * 1099511628211ull;
    return hash;
}
