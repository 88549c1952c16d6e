// SPDX-License-Identifier: MIT
#pragma once
// --speaker cone: the exact speaker signal as a small PC speaker in its metal
// case gave it back: the cone's low roll-off under its resonance, a resonance
// of the case, and the cone's and voice coil's high roll-off. Every audio output
// (window, WAV, recording) takes the same samples, so they all sound alike.
//
// The figures are typical of a 57 mm (2 1/4 inch) 8 ohm paper cone mounted
// without a baffle behind a grille in a steel case, not a measurement of one unit:
//   cone resonance 400 Hz, Q 1.4 (12 dB/octave below it, +3 dB at it);
//   no baffle: front and back waves cancel, another 6 dB/octave below 200 Hz;
//   case and cone break-up resonance 3.2 kHz, +5 dB, Q 2.5;
//   cone mass and voice-coil inductance: 12 dB/octave above 7 kHz (Q 0.7).
// Its output is lifted to the exact speaker's loudness: over the whole show the
// two measure the same integrated loudness at the same --volume.
#include <cstdint>

#include "units/frame.h"

struct Biquad {
    double b0, b1, b2, a1, a2;  // normalised: a0 = 1
    double x1, x2, y1, y2;      // the last two inputs and outputs
};

constexpr int cone_stages = 4;

// --speaker: the square wave as generated, or as the cone gave it back.
enum class Speaker { exact, cone };

struct SpeakerCone {
    Biquad stages[cone_stages];
    int16_t out[max_audio_per_frame];  // the shaped samples of the last frame
};

// A cone at rest, its filters made for audio_rate.
void speaker_cone_init(SpeakerCone& cone);
// Shapes `count` samples (count <= max_audio_per_frame) into cone.out; the state
// carries over, so frames join without a seam.
void speaker_cone_run(SpeakerCone& cone, const int16_t* samples, int count);
// The frame as heard through the cone: `frame` with its samples replaced by
// cone.out, in *shaped. Returns shaped.
const Frame* speaker_cone_frame(SpeakerCone& cone, const Frame& frame, Frame* shaped);
// The model's gain in dB at `hz` (from the filters' coefficients): for tests and plots.
double speaker_cone_gain_db(const SpeakerCone& cone, double hz);
