#pragma once
// What the clock hands to the presenters at every frame boundary, and how a
// presenter (headless bookkeeping, window, recorder, WAV writer) plugs in.
// The show never knows which presenters run.
#include <cstdint>
#include "services/clock.h"

struct Rgb { uint8_t r, g, b; };

// From `at` on the speaker sounds 1 193 182 / divisor Hz (on), or rests (off).
struct SpeakerChange {
    InputClocks at;
    uint16_t divisor;  // channel-2 reload
    bool on;
};

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int audio_rate = 48000;  // samples per second of every audio output
constexpr int max_speaker_changes = 64;  // per frame: at most one per music tick (~10)
constexpr int max_audio_per_frame = 1024;  // 19 912 clocks at 48 kHz: 801 or 802 samples

struct Frame {
    int64_t number;                 // 0, 1, 2, ...
    InputClocks start, end;         // the show time this frame covers
    const uint8_t* pixels;          // 320 x 200 pixel values 0..3, row after row
    Rgb colours[4];                 // displayed colour of each pixel value; [0] is also the border
    uint8_t background;             // RGBI colour number 0..15 of pixel value 0 and the border
    bool speaker_on_at_start;
    uint16_t divisor_at_start;
    const SpeakerChange* speaker_changes;  // in time order, all within [start, end)
    int speaker_change_count;
    const int16_t* audio;           // 48 kHz mono samples for [start, end), when a sink wants sound
    int audio_samples;
    int scene;                      // scene running, 0..19
    bool last;                      // the show ended inside this frame
};

struct FrameSink {
    void (*frame)(const Frame&);
    bool wants_audio;
};

void sinks_reset();
void add_frame_sink(FrameSink sink);
bool sinks_want_audio();
void sinks_deliver(const Frame& frame);  // called by the clock
