// SPDX-License-Identifier: MIT
#include "presenters/speaker_cone.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr double cone_hz = 400, cone_q = 1.4;
constexpr double baffle_hz = 200;
constexpr double case_hz = 3200, case_q = 2.5, case_db = 5;
constexpr double coil_hz = 7000, coil_q = 0.7;
// The cone takes away the tunes' low notes and the square wave's lowest
// harmonics, which carry most of its loudness: this gain makes the whole show as
// loud as through the exact speaker at the same --volume (integrated loudness),
// its true peak still under -1 dBTP at the default level.
const double output_gain = std::pow(10.0, 2.0 / 20);  // +2.0 dB

double omega(double hz) { return 2 * std::numbers::pi * hz / audio_rate; }

// Biquads after the usual bilinear-transform recipes, normalised by a0.
Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    return Biquad{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0, 0, 0, 0, 0};
}

Biquad high_pass(double hz, double q) {
    const double w = omega(hz), alpha = std::sin(w) / (2 * q), c = std::cos(w);
    return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad low_pass(double hz, double q) {
    const double w = omega(hz), alpha = std::sin(w) / (2 * q), c = std::cos(w);
    return normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad first_order_high_pass(double hz) {
    const double k = std::tan(omega(hz) / 2);
    return normalised(1, -1, 0, 1 + k, k - 1, 0);
}

Biquad peak(double hz, double q, double db) {
    const double w = omega(hz), alpha = std::sin(w) / (2 * q), c = std::cos(w), a = std::pow(10, db / 40);
    return normalised(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

}  // namespace

void speaker_cone_init(SpeakerCone& cone) {
    cone.stages[0] = high_pass(cone_hz, cone_q);
    cone.stages[1] = first_order_high_pass(baffle_hz);
    cone.stages[2] = peak(case_hz, case_q, case_db);
    cone.stages[3] = low_pass(coil_hz, coil_q);
}

void speaker_cone_run(SpeakerCone& cone, const int16_t* samples, int count) {
    if (count > max_audio_per_frame) count = max_audio_per_frame;
    for (int i = 0; i < count; ++i) {
        double value = samples[i];
        for (Biquad& s : cone.stages) {
            const double y = s.b0 * value + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
            s.x2 = s.x1;
            s.x1 = value;
            s.y2 = s.y1;
            s.y1 = y;
            value = y;
        }
        value = std::round(value * output_gain);
        cone.out[i] = static_cast<int16_t>(value > 32767 ? 32767 : value < -32768 ? -32768 : value);
    }
}

const Frame* speaker_cone_frame(SpeakerCone& cone, const Frame& frame, Frame* shaped) {
    *shaped = frame;
    if (!frame.audio || frame.audio_samples <= 0) return shaped;
    speaker_cone_run(cone, frame.audio, frame.audio_samples);
    shaped->audio = cone.out;
    return shaped;
}

double speaker_cone_gain_db(const SpeakerCone& cone, double hz) {
    const std::complex<double> z = std::polar(1.0, -omega(hz));  // z^-1
    std::complex<double> h = output_gain;
    for (const Biquad& s : cone.stages)
        h *= (s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z);
    return 20 * std::log10(std::abs(h));
}
