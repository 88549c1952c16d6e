// SPDX-License-Identifier: MIT
#include "devices/speaker.h"

#include <mutex>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

// Each level change of the speaker is one band-limited step: the ideal step plus
// a tabulated residual (band-limited step minus ideal step) spread over the
// samples that follow the edge. The band limit is a Kaiser-windowed sinc turned
// minimum-phase, so a step is causal: nothing sounds before its input-clock time,
// and the sound needs no look-ahead into the next frame.
//
//   level  ─────┐        ┌──────      the ideal square wave, edges at integer
//               └────────┘            input clocks (8253 half periods)
//   residual    ╲╱╲~~~    ╲╱╲~~~      64 samples after each edge, added in a ring
//
// Filter: -6 dB at 21 kHz, flat (±0.003 dB) to 18 kHz, at least 92 dB down from
// 24 kHz (the Nyquist frequency) on, so what folds back lies far below 60 dB.
// The two levels of an odd divisor's unequal halves are weighted so that every
// period averages 0: no DC, as from the real speaker's coupling.

namespace {

constexpr int step_taps = 64;                    // samples a step's residual lasts after its edge
constexpr int step_phases = 256;                 // sub-sample positions tabulated (linear interpolation between)
constexpr double step_cutoff_hz = 21000;         // -6 dB point of the band limit
constexpr double kaiser_beta = 9.0;              // window shape: about 90 dB stopband
constexpr int cepstrum_fft_log2 = 17;            // 2^17 points: 8 x the oversampled kernel, little cepstral aliasing
constexpr float tone_level = 0.4f * 32767.0f;    // square-wave amplitude A: overshoot and ringing stay well inside int16
constexpr InputClocks highest_audible_hz = 20000;
constexpr InputClocks no_edge = INT64_MAX;

// residual[p][k]: band-limited step minus ideal step, k + p / step_phases samples after the edge.
float step_residual[step_phases + 1][step_taps];
std::once_flag step_residual_once;  // the table is built once, on whichever thread asks first


// ── the residual table ──────────────────────────────────────────────────────

// In-place radix-2 FFT of re + i im (size a power of two); the inverse scales by 1 / n.
// Real and imaginary parts are kept apart: std::complex's multiply is far slower here.
void fft(std::vector<double>& re, std::vector<double>& im, bool inverse) {
    const size_t n = re.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    std::vector<double> all_re(n / 2), all_im(n / 2), turn_re(n / 2), turn_im(n / 2);  // e^(-+2 pi i k / n)
    for (size_t k = 0; k < n / 2; ++k) {
        const double angle = (inverse ? 2.0 : -2.0) * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        all_re[k] = std::cos(angle);
        all_im[k] = std::sin(angle);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t half = len / 2;
        for (size_t k = 0; k < half; ++k) {  // this stage's turns, side by side
            turn_re[k] = all_re[k * (n / len)];
            turn_im[k] = all_im[k * (n / len)];
        }
        for (size_t i = 0; i < n; i += len) {
            for (size_t k = 0; k < half; ++k) {
                const size_t top = i + k, bottom = i + k + half;
                const double vr = re[bottom] * turn_re[k] - im[bottom] * turn_im[k];
                const double vi = re[bottom] * turn_im[k] + im[bottom] * turn_re[k];
                re[bottom] = re[top] - vr;
                im[bottom] = im[top] - vi;
                re[top] += vr;
                im[top] += vi;
            }
        }
    }
    if (inverse) {
        for (double& x : re) x /= static_cast<double>(n);
        for (double& x : im) x /= static_cast<double>(n);
    }
}

double bessel_i0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 60 && term > 1e-17 * sum; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

void build_step_residual() {
    const int length = step_taps * step_phases;  // oversampled kernel points
    const size_t fft_size = size_t{1} << cepstrum_fft_log2;
    std::vector<double> re(fft_size), im(fft_size);

    // Linear-phase low-pass at step_phases x 48 kHz.
    const double cutoff = 2 * step_cutoff_hz / audio_rate;  // of the 48 kHz Nyquist band
    double sum = 0;
    for (int i = 0; i <= length; ++i) {
        const double x = (i - length / 2.0) / step_phases;  // samples from the centre
        const double r = 2.0 * i / length - 1;
        const double window = bessel_i0(kaiser_beta * std::sqrt(std::max(0.0, 1 - r * r))) / bessel_i0(kaiser_beta);
        const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * cutoff * x) / (std::numbers::pi * cutoff * x);
        re[i] = cutoff * sinc * window;
        sum += re[i];
    }
    for (int i = 0; i <= length; ++i) re[i] /= sum;

    // Minimum phase by the real cepstrum: fold the cepstrum onto positive quefrencies.
    fft(re, im, false);
    for (size_t i = 0; i < fft_size; ++i) {
        re[i] = std::log(std::max(std::hypot(re[i], im[i]), 1e-9));
        im[i] = 0;
    }
    fft(re, im, true);
    for (size_t i = 1; i < fft_size / 2; ++i) re[i] *= 2, im[i] *= 2;
    for (size_t i = fft_size / 2 + 1; i < fft_size; ++i) re[i] = im[i] = 0;
    fft(re, im, false);
    for (size_t i = 0; i < fft_size; ++i) {
        const double magnitude = std::exp(re[i]);
        re[i] = magnitude * std::cos(im[i]);
        im[i] = magnitude * std::sin(im[i]);
    }
    fft(re, im, true);

    // Integrate to a step (trapezoid, so point j is the step j / step_phases samples after the edge).
    std::vector<double> step(length);
    double running = 0;
    for (int j = 0; j < length; ++j) {
        step[j] = running + re[j] / 2;
        running += re[j];
    }
    for (int p = 0; p <= step_phases; ++p)
        for (int k = 0; k < step_taps; ++k) {
            const int j = k * step_phases + p;
            step_residual[p][k] = j < length ? static_cast<float>(step[j] / running - 1) : 0.0f;
        }
}

// ── synthesis ───────────────────────────────────────────────────────────────

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Add a step of `height` at show time `at` to the pending residuals. Its first
// affected sample is speaker_first_sample_at(at), which must not be emitted yet.
// Samples before `kept_from` are never heard (a span passed over): their
// residuals are left out, and every later sample gets the same sums in the same order.
void add_step(SpeakerSynth& synth, InputClocks at, float height, int64_t kept_from) {
    const int64_t first = speaker_first_sample_at(at);
    // How far that sample lies after the edge: offset / timer_hz table phases, exactly.
    const int64_t offset = (first * timer_hz - at * audio_rate) * step_phases;  // [0, timer_hz * step_phases)
    const int phase = static_cast<int>(offset / timer_hz);
    const float blend = static_cast<float>(offset % timer_hz) / static_cast<float>(timer_hz);
    const float* row = step_residual[phase];
    const float* next_row = step_residual[phase + 1];
    int k = 0;
    if (kept_from > first) {
        if (kept_from - first >= step_taps) return;
        k = static_cast<int>(kept_from - first);
    }
    for (; k < step_taps; ++k) {
        const float residual = row[k] + (next_row[k] - row[k]) * blend;
        synth.pending[(first + k) & (speaker_ring_size - 1)] += height * residual;
    }
}

void set_level(SpeakerSynth& synth, InputClocks at, float level) {
    if (level == synth.level) return;
    add_step(synth, at, level - synth.level, synth.kept_from);
    synth.level = level;
}

// A fresh square wave from `at`, first half period high; inaudible ones rest at 0.
void start_tone(SpeakerSynth& synth, InputClocks at) {
    const InputClocks divisor = synth.divisor == 0 ? 65536 : synth.divisor;
    if (!synth.on || divisor * highest_audible_hz < timer_hz) {
        synth.next_edge = no_edge;
        set_level(synth, at, 0);
        return;
    }
    synth.half_high = (divisor + 1) / 2;
    synth.half_low = divisor / 2;
    synth.level_high = synth.amplitude * static_cast<float>(2 * synth.half_low) / static_cast<float>(divisor);
    synth.level_low = -synth.amplitude * static_cast<float>(2 * synth.half_high) / static_cast<float>(divisor);
    synth.high = true;
    synth.next_edge = at + synth.half_high;
    set_level(synth, at, synth.level_high);
}

void apply_change(SpeakerSynth& synth, InputClocks at, bool on, uint16_t divisor) {
    if (on == synth.on && (!on || divisor == synth.divisor)) return;  // same tone: its phase runs on
    synth.on = on;
    synth.divisor = divisor;
    start_tone(synth, at);
}

void take_edge(SpeakerSynth& synth) {
    const InputClocks at = synth.next_edge;
    synth.high = !synth.high;
    synth.next_edge = at + (synth.high ? synth.half_high : synth.half_low);
    set_level(synth, at, synth.high ? synth.level_high : synth.level_low);
}

int16_t to_sample(float value) {
    const long rounded = std::lrint(value);
    return static_cast<int16_t>(rounded > 32767 ? 32767 : rounded < -32768 ? -32768 : rounded);
}

void begin_at_rest(SpeakerSynth& synth) {
    const float amplitude = synth.amplitude;
    synth = SpeakerSynth{};
    synth.amplitude = amplitude;
    synth.next_edge = no_edge;
    synth.kept_from = INT64_MIN;
}

}  // namespace

void speaker_prepare() { std::call_once(step_residual_once, build_step_residual); }

void speaker_synth_reset(SpeakerSynth& synth, float volume) {
    std::call_once(step_residual_once, build_step_residual);
    synth.amplitude = tone_level * volume;  // volume 1: the product is tone_level exactly
    begin_at_rest(synth);
}

int64_t speaker_first_sample_at(InputClocks t) {
    return -floor_div(-t * audio_rate, timer_hz);  // ceiling of t * 48000 / 1193182
}

int speaker_render(SpeakerSynth& synth, InputClocks start, InputClocks end, bool on_at_start, Divisor divisor_at_start,
                   const SpeakerChange* changes, int change_count, int16_t* out, int capacity) {
    std::call_once(step_residual_once, build_step_residual);
    if (!synth.started || start != synth.span_end) {
        // First span, or not the continuation of the last: begin from rest.
        begin_at_rest(synth);
        synth.started = true;
    }
    int64_t sample = speaker_first_sample_at(start);
    const int64_t first_sample = sample;
    const int64_t end_sample = speaker_first_sample_at(end);
    const bool unheard = out == nullptr;
    if (unheard) {
        // The span's own samples are dropped: what earlier steps left for them goes too.
        for (int64_t s = first_sample; s < end_sample && s < first_sample + step_taps; ++s)
            synth.pending[s & (speaker_ring_size - 1)] = 0;
        synth.kept_from = end_sample;
    }
    apply_change(synth, start, on_at_start, divisor_at_start.reload);  // nothing unless the caller's state differs from ours
    int next_change = 0;
    InputClocks last_at = start;
    for (;;) {
        InputClocks change_at = no_edge;
        if (next_change < change_count) change_at = std::max(changes[next_change].at, last_at);
        const InputClocks event_at = std::min(change_at, synth.next_edge);
        const int64_t emit_until = event_at >= end ? end_sample : speaker_first_sample_at(event_at);
        if (unheard) sample = emit_until;
        for (; sample < emit_until; ++sample) {
            float& pending = synth.pending[sample & (speaker_ring_size - 1)];
            const int64_t index = sample - first_sample;
            if (index < capacity) out[index] = to_sample(synth.level + pending);
            pending = 0;
        }
        if (event_at >= end) break;
        if (change_at <= synth.next_edge) {  // a change at an edge's time replaces that edge
            const SpeakerChange& change = changes[next_change++];
            last_at = change_at;
            apply_change(synth, change_at, change.on, change.divisor.reload);
        } else {
            take_edge(synth);
        }
    }
    synth.span_end = end;
    synth.kept_from = INT64_MIN;
    if (unheard) return 0;
    const int64_t rendered = end_sample - first_sample;
    return static_cast<int>(rendered < capacity ? rendered : capacity);
}
