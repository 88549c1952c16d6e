#pragma once
// The PC speaker as heard: a square wave at 1 193 182 / divisor Hz while on,
// rest while off, rendered band-limited at 48 kHz. Every level change is placed
// at its exact input-clock time as a windowed-sinc band-limited step, so every
// alias of a tone up to 10 kHz lies at least 60 dB below its fundamental.
// Tones above the audible band (the divisor-18 silences, 66 kHz) are silent.
#include <cstdint>
#include "services/present.h"

void speaker_synth_reset();
// The sample index of the first sample at or after show time t (sample n lies at
// n * 1 193 182 / 48 000 input clocks).
int64_t speaker_first_sample_at(InputClocks t);
// Render the speaker over show time [start, end): the state at `start`, then the
// changes (in time order, within [start, end)). Writes the samples with index
// speaker_first_sample_at(start) .. speaker_first_sample_at(end) - 1 and returns
// how many (at most `capacity`). Calls must cover consecutive spans.
int speaker_render(InputClocks start, InputClocks end, bool on_at_start, uint16_t divisor_at_start,
                   const SpeakerChange* changes, int change_count, int16_t* out, int capacity);
