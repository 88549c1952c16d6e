// SPDX-License-Identifier: MIT
#pragma once
// The PC speaker as heard: a square wave at 1 193 182 / divisor Hz while on,
// rest while off, rendered band-limited at 48 kHz. Every level change is placed
// at its exact input-clock time as a windowed-sinc band-limited step, so every
// alias of a tone up to 10 kHz lies at least 60 dB below its fundamental.
// Tones above the audible band (the divisor-18 silences, 66 kHz) are silent.
#include <cstdint>

#include "units/frame.h"
#include "units/sound_units.h"
#include "units/time.h"

// From `at` on the speaker sounds 1 193 182 / divisor Hz (on), or rests (off).
struct SpeakerChange {
    InputClocks at;
    Divisor divisor;
    bool on;
};

constexpr int speaker_ring_size = 128;  // pending residuals by sample index; >= the step's taps, a power of two

struct SpeakerSynth {
    bool started;             // a span has been rendered since the reset
    InputClocks span_end;     // end of the last span rendered (the next one starts here)
    bool on;                  // speaker state as last applied
    uint16_t divisor;         // channel-2 reload as last applied
    float level;              // ideal output level now, in int16 sample units
    InputClocks next_edge;    // next half-period edge of the tone, input clocks (no_edge: no tone)
    bool high;                // the tone is in its high half period
    InputClocks half_high;    // input clocks high: (divisor + 1) / 2, the 8253's rule for odd counts
    InputClocks half_low;     // input clocks low: divisor / 2
    float level_high;         // high and low levels, weighted so each whole period averages 0
    float level_low;
    float amplitude;          // the square wave's amplitude at this volume, int16 sample units
    int64_t kept_from;        // the first sample whose residuals count: later than the span's start while passing over it
    float pending[speaker_ring_size];  // residuals of recent steps, by sample index modulo the ring size
};

// Builds the band-limited step's table (about 25 ms of one core) if no one has
// yet: a window's host calls it on another thread while the window opens. Else
// the first reset builds it.
void speaker_prepare();
// At rest; `volume` scales the square wave (1: the full level, well inside int16).
void speaker_synth_reset(SpeakerSynth& synth, float volume = 1.0f);
// The sample index of the first sample at or after show time t (sample n lies at
// n * 1 193 182 / 48 000 input clocks).
int64_t speaker_first_sample_at(InputClocks t);
// Render the speaker over show time [start, end): the state at `start`, then the
// changes (in time order, within [start, end)). Writes the samples with index
// speaker_first_sample_at(start) .. speaker_first_sample_at(end) - 1 and returns
// how many (at most `capacity`). Calls must cover consecutive spans.
// out null: the span is passed over unheard, writing nothing, and the synth
// comes out of it exactly as a rendering would have left it (the tone's phase,
// the residuals still due after `end`): the next span sounds the same bit for bit.
int speaker_render(SpeakerSynth& synth, InputClocks start, InputClocks end, bool on_at_start, Divisor divisor_at_start,
                   const SpeakerChange* changes, int change_count, int16_t* out, int capacity);
