// SPDX-License-Identifier: MIT
// The speaker as heard: sample placement, continuity across frames, silences,
// pitch, aliasing; and the WAV file it is written to.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <complex>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "devices/speaker.h"
#include "presenters/output_file.h"
#include "presenters/wav_writer.h"

namespace {

// A speaker state at time 0 and the changes after it.
struct Timeline {
    // State in force at time 0, before the first change; render hands it to the synth as the first
    // span's starting state.
    bool on;
    uint16_t divisor;
    // Must be in ascending order of time, because render walks the list once with an index that
    // only moves forward. Times count from 0, not from the start of a span.
    std::vector<SpeakerChange> changes;
};

// Render [0, length) in consecutive spans of `span` input clocks, as the clock hands them over;
// spans that end by `heard_from` are passed over unheard (their samples left 0 here).
std::vector<int16_t> render(const Timeline& timeline, InputClocks length, InputClocks span, InputClocks heard_from = 0,
                            float volume = 1.0f) {
    static SpeakerSynth synth;  // large: kept off the stack
    // The static synth still holds the previous call's state, so without this reset one rendering
    // would leak into the next.
    speaker_synth_reset(synth, volume);
    std::vector<int16_t> samples;
    // Must hold the longest span a test asks for: one of timer_hz clocks yields 48000 samples, and
    // 64 frames of about 801 samples come to some 51000.
    int16_t buffer[max_audio_per_frame * 64];
    bool on = timeline.on;
    uint16_t divisor = timeline.divisor;
    size_t next = 0;
    for (InputClocks start = 0; start < length; start += span) {
        const InputClocks end = std::min(start + span, length);
        // Spans are half-open: a change exactly at the end is left for the next span, where it
        // falls on the start. So each change is handed over once.
        const size_t first = next;
        while (next < timeline.changes.size() && timeline.changes[next].at < end) ++next;
        // Counting from first sample to first sample means neighbouring spans neither repeat nor
        // skip one. A span shorter than a sample may expect none: clocks 7 to 14 hold no sample,
        // since sample 1 lies at 24.86.
        const int expected = static_cast<int>(speaker_first_sample_at(end) - speaker_first_sample_at(start));
        const bool heard = end > heard_from;
        // A null buffer passes the span over, yet the state and its changes are still handed in,
        // so that the synth can carry on correctly into the first span heard.
        const int count = speaker_render(synth, start, end, on, Divisor{divisor}, timeline.changes.data() + first,
                                         static_cast<int>(next - first), heard ? buffer : nullptr, std::size(buffer));
        EXPECT_EQ(count, heard ? expected : 0) << "span " << start << ".." << end;
        if (heard) samples.insert(samples.end(), buffer, buffer + count);
        else samples.insert(samples.end(), static_cast<size_t>(expected), 0);
        // speaker_render takes the state at the span's start, so the last change of this span has
        // to be carried into the next; a span without changes keeps the state as it was.
        if (next > first) {
            on = timeline.changes[next - 1].on;
            divisor = timeline.changes[next - 1].divisor.reload;
        }
    }
    return samples;
}

std::vector<int16_t> tone(uint16_t divisor, InputClocks length) {
    return render(Timeline{true, divisor, {}}, length, frame_clocks);
}

}  // namespace

// The volume scales the wave before it is rounded: every sample within one step
// of the full-level sample scaled, and the level kept across a span that
// restarts the synthesis.
TEST(Speaker, VolumeScalesTheWaveBeforeRounding) {
    // An octave up at 30000, then off at 70000, which leaves 50000 clocks for the scaled wave to
    // settle in as well.
    const Timeline timeline{true, 2711, {{30000, Divisor{1355}, true}, {70000, Divisor{1355}, false}}};
    const std::vector<int16_t> full = render(timeline, 120000, frame_clocks);
    for (float volume : {0.44f, 0.5f, 0.0f}) {
        const std::vector<int16_t> scaled = render(timeline, 120000, frame_clocks, 0, volume);
        ASSERT_EQ(scaled.size(), full.size());
        // Counted in half steps: a full sample of 1001 at volume 0.5 should be 500.5, so a scaled
        // 500 is off by 0.5 and counts as 1. The limit of 2 is thus one whole step.
        int worst = 0;
        for (size_t i = 0; i < full.size(); ++i)
            worst = std::max(worst, static_cast<int>(std::lround(std::abs(scaled[i] - full[i] * volume) * 2)));
        EXPECT_LE(worst, 2) << volume;  // half a step of each rounding
    }
}

namespace {

// ── spectrum ────────────────────────────────────────────────────────────────

void fft(std::vector<std::complex<double>>& a) {
    // In-place radix-2 transform; the length must be a power of two, or the halving below goes
    // wrong.
    const size_t n = a.size();
    // Reorders the input by reversed index bits. j counts upwards from the top bit: for n = 8, i =
    // 1, 2, 3 gives j = 4, 2, 6.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Swapping only when i < j handles each pair once; otherwise the second visit would undo
        // the swap.
        if (i < j) std::swap(a[i], a[j]);
    }
    // Each pass joins pairs of finished half-length transforms into one of length len, until len
    // reaches n.
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                // Both values are copied before either slot is written, since the results
                // overwrite their own inputs.
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

constexpr int spectrum_size = 65536;  // 1.37 s at 48 kHz: 0.73 Hz bins
constexpr double bin_hz = double(audio_rate) / spectrum_size;

// Blackman-Harris, four terms: sidelobes 92 dB down, so leakage stays below the aliases we look for.
double window_at(int i) {
    // Dividing by the size less one makes x run from 0 to a full turn, so the window is symmetric:
    // 0.00006 at both ends and close to 1 in the middle.
    const double x = 2 * std::numbers::pi * i / (spectrum_size - 1);
    return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
}

// Magnitudes of a Blackman-Harris windowed stretch (92 dB sidelobes), bins 0..N/2.
std::vector<double> spectrum(const std::vector<int16_t>& samples, size_t from) {
    std::vector<std::complex<double>> a(spectrum_size);
    // at() throws if the stretch runs past the samples, so the caller needs from + 65536 of them.
    // A tone of 1.5 s has 72000, enough for a start of 4800 (70336).
    for (int i = 0; i < spectrum_size; ++i) a[i] = samples.at(from + i) * window_at(i);
    fft(a);
    // The input is real, so the upper half of the bins only mirrors the lower. Magnitudes are not
    // normalised; compare them as ratios.
    std::vector<double> magnitude(spectrum_size / 2 + 1);
    for (size_t i = 0; i < magnitude.size(); ++i) magnitude[i] = std::abs(a[i]);
    return magnitude;
}

// The strongest bin's frequency, refined by a parabola through its neighbours (log magnitudes).
double peak_hz(const std::vector<double>& magnitude) {
    // Bin 0 and the last bin are left out so that the peak has a neighbour on both sides.
    size_t peak = 1;
    for (size_t i = 1; i + 1 < magnitude.size(); ++i)
        if (magnitude[i] > magnitude[peak]) peak = i;
    const double a = std::log(magnitude[peak - 1]), b = std::log(magnitude[peak]), c = std::log(magnitude[peak + 1]);
    // The fraction is the parabola's vertex, measured in bins from the peak. With logs 1, 3, 2 it
    // is 0.5 * (-1) / (-3) = 0.17, a little towards the larger neighbour.
    return (peak + 0.5 * (a - c) / (a - 2 * b + c)) * bin_hz;
}

// For amplitude ratios, hence 20 and not 10: a ratio of 0.001 is -60 dB.
double db(double ratio) { return 20 * std::log10(ratio); }

// The windowed DFT of the same stretch at exactly `hz`: a component's magnitude without scalloping.
double magnitude_at(const std::vector<int16_t>& samples, size_t from, double hz) {
    // Uses the same window and stretch length as spectrum, so the result can be set against its
    // bins. Divisor 2711 gives 440.126 Hz, which is bin 600.92: no bin lies on the tone, and
    // reading the nearest would understate it.
    std::complex<double> sum = 0;
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi * hz / audio_rate);
    std::complex<double> turn = 1;
    for (int i = 0; i < spectrum_size; ++i, turn *= step) sum += samples.at(from + i) * window_at(i) * turn;
    return std::abs(sum);
}

// The strongest component that is not a whole multiple of f0 (DC included), in dB below
// the fundamental's magnitude.
double worst_alias_db(const std::vector<double>& magnitude, double f0, double fundamental) {
    constexpr double guard_bins = 8;  // the window's main lobe is 4 bins either side
    double worst = 0;
    for (size_t i = 0; i < magnitude.size(); ++i) {
        const double hz = i * bin_hz;
        // The nearest multiple of f0; below f0 / 2 this is 0, which is how DC gets skipped too.
        // The guard is 8 bins or 5.9 Hz: for a 440 Hz tone, 445 Hz is passed over and 450 Hz is
        // counted.
        const double harmonic = std::round(hz / f0) * f0;
        if (std::abs(hz - harmonic) <= guard_bins * bin_hz) continue;
        worst = std::max(worst, magnitude[i]);
    }
    return db(worst / fundamental);
}

double tone_hz(uint16_t divisor) { return double(timer_hz) / divisor; }

// ── placement and continuity ───────────────────────────────────────────────

TEST(Speaker, SamplesLieAtTheirShowTime) {
    struct Case { InputClocks t; int64_t first_sample; };
    // The expected index is the first sample at or after t, rounded up on both sides of zero: 25
    // clocks is 1.006 samples and gives 2, while -25 clocks is -1.006 and gives -1.
    const Case cases[] = {
        {0, 0}, {1, 1}, {24, 1}, {25, 2},          // sample 1 lies at 24.86 clocks
        {frame_clocks, 802},                        // 19 912 * 48 000 / 1 193 182 = 801.04
        {timer_hz, 48000}, {timer_hz + 1, 48001},   // one second is exactly 48 000 samples
        {60 * timer_hz, 60 * 48000},
        {-1, 0}, {-25, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(speaker_first_sample_at(c.t), c.first_sample) << "t = " << c.t;
}

TEST(Speaker, HowTheSpanIsCutChangesNothing) {
    // Tones, a repeated divisor, silence (divisor 18) and off, with changes on span boundaries too.
    const Timeline timeline{false, 2711, {
        {1000, 2711, true}, {40000, 119, true}, {frame_clocks * 3, 18, true}, {frame_clocks * 3 + 500, 163, true},
        {90001, 163, true}, {200000, 1000, false}, {300000, 1000, true}, {300030, 60, true}, {300100, 59, true},
        {400000, 4000, true}, {timer_hz - 1, 4000, false},
    }};
    const std::vector<int16_t> whole = render(timeline, timer_hz, timer_hz);
    ASSERT_EQ(whole.size(), 48000u);
    // Spans of 1, 7 and 24 clocks are shorter than a sample, so many of them yield nothing and
    // only carry state along; 25 is just longer than one; 123457 covers several frames.
    const InputClocks spans[] = {frame_clocks, 1, 7, 24, 25, music_tick_clocks, frame_clocks + 1, 123457};
    for (InputClocks span : spans) {
        const std::vector<int16_t> split = render(timeline, timer_hz, span);
        ASSERT_EQ(split.size(), whole.size()) << "spans of " << span;
        size_t first_difference = 0;
        // Looks for the first differing index instead of comparing whole vectors, so a failure
        // names one sample. The size check above keeps the indexing in range.
        while (first_difference < whole.size() && split[first_difference] == whole[first_difference])
            ++first_difference;
        EXPECT_EQ(first_difference, whole.size()) << "spans of " << span;
    }
}

TEST(Speaker, SpansPassedOverUnheardLeaveWhatFollowsAsRendered) {
    // Edges and changes just before the first span heard, whose residuals reach into it.
    const Timeline timeline{true, 119, {
        {40000, 2711, true}, {40600, 163, true}, {frame_clocks * 3 - 30, 60, true}, {frame_clocks * 3 + 10, 59, true},
        {200000, 1000, false}, {200900, 1000, true}, {300000, 4000, true},
    }};
    const std::vector<int16_t> whole = render(timeline, timer_hz / 2, frame_clocks);
    for (InputClocks span : {frame_clocks, InputClocks{7}, InputClocks{25}}) {
        // Three of these lie 50, 30 and 50 clocks (one or two samples) after a change and 300001 a
        // single clock after, so the step's 64-sample residual is still sounding when hearing
        // begins.
        for (InputClocks heard_from : {InputClocks{40650}, frame_clocks * 3, InputClocks{200950}, InputClocks{300001}}) {
            const std::vector<int16_t> passed = render(timeline, timer_hz / 2, span, heard_from);
            ASSERT_EQ(passed.size(), whole.size());
            // Samples from the first span heard on (spans end at multiples of `span`).
            const size_t from = static_cast<size_t>(speaker_first_sample_at(heard_from / span * span));
            size_t differing = 0;
            for (size_t i = from; i < whole.size(); ++i) differing += passed[i] != whole[i];
            EXPECT_EQ(differing, 0u) << "spans of " << span << ", heard from " << heard_from;
        }
    }
}

TEST(Speaker, ARepeatedSettingKeepsThePhase) {
    const Timeline plain{true, 2711, {}};
    // Neither time falls on a period boundary counted from 0: 10000 is three periods of 2711 and
    // 1867 clocks. A synth that restarted its period at a repeated setting would shift every later
    // edge and fail.
    const Timeline repeated{true, 2711, {{10000, 2711, true}, {frame_clocks + 1355, 2711, true}}};
    EXPECT_EQ(render(plain, 3 * frame_clocks, frame_clocks), render(repeated, 3 * frame_clocks, frame_clocks));
}

// ── silence ────────────────────────────────────────────────────────────────

TEST(Speaker, SilentStatesAreExactlyZero) {
    struct Case { const char* what; bool on; uint16_t divisor; };
    // Three of the four are silent with the speaker on, because of their pitch. Divisor 59 is the
    // telling one: 20.2 kHz would still fit under half the sample rate, yet silence is required.
    const Case cases[] = {
        {"off", false, 2711},
        {"divisor 18 (66 kHz)", true, 18},
        {"divisor 59 (20.2 kHz)", true, 59},
        {"divisor 1", true, 1},
    };
    for (const Case& c : cases) {
        const std::vector<int16_t> samples = render(Timeline{c.on, c.divisor, {}}, timer_hz / 4, frame_clocks);
        for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << c.what << ", sample " << i;
    }
}

TEST(Speaker, ToneSoundsFromItsTimeAndSettlesToSilence) {
    // The start lies inside a frame, not on its edge. The tone is ended by an inaudible divisor
    // while the speaker stays on.
    constexpr InputClocks on_at = 30011, silence_at = 80000;
    const std::vector<int16_t> samples =
        render(Timeline{false, 2711, {{on_at, 2711, true}, {silence_at, 18, true}}}, timer_hz / 4, frame_clocks);
    const int64_t first = speaker_first_sample_at(on_at);
    // Exact zeros up to the first sample: the smoothing of a step may only follow the change,
    // never run ahead of it.
    for (int64_t i = 0; i < first; ++i) ASSERT_EQ(samples[i], 0) << "sample " << i << " before the tone";
    // Two samples in, the step has had time to rise, and the high half of about 1355 clocks, or 54
    // samples, is far from over.
    EXPECT_GT(samples[first + 2], 1000) << "the tone starts with its high half";
    const int64_t settled = speaker_first_sample_at(silence_at) + 64;  // a step's residual lasts 64 samples
    for (size_t i = settled; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << "sample " << i << " after the tone";
}

// ── pitch and aliasing ─────────────────────────────────────────────────────

TEST(Speaker, A440HasItsPeakAt440HzAndSquareWaveHarmonics) {
    const std::vector<int16_t> samples = tone(2711, timer_hz * 3 / 2);
    EXPECT_NEAR(peak_hz(spectrum(samples, 2400)), 440.0, 1.0);
    const double f0 = tone_hz(2711);
    const double fundamental = magnitude_at(samples, 2400, f0);
    // An ideal square wave has its odd harmonics at 1/n of the fundamental. The tolerance is one
    // percent of that: the third must lie within 0.0033 of 0.3333.
    for (int harmonic : {3, 5, 7})
        EXPECT_NEAR(magnitude_at(samples, 2400, harmonic * f0) / fundamental, 1.0 / harmonic, 0.01 / harmonic)
            << "harmonic " << harmonic;
}

TEST(Speaker, AliasesLie60dBBelowTheFundamental) {
    const uint16_t divisors[] = {119, 130, 149, 163, 239, 2711, 4001};  // 10 027, 9 178, 8 008, 7 320, 4 992, 440, 298 Hz
    for (uint16_t divisor : divisors) {
        const std::vector<int16_t> samples = tone(divisor, timer_hz * 3 / 2);
        const std::vector<double> magnitude = spectrum(samples, 4800);
        const double f0 = tone_hz(divisor);
        // The tolerance is finer than a 0.73 Hz bin, so it relies on the parabola in peak_hz.
        EXPECT_NEAR(peak_hz(magnitude), f0, 0.2) << "divisor " << divisor;
        EXPECT_LE(worst_alias_db(magnitude, f0, magnitude_at(samples, 4800, f0)), -60)
            << "divisor " << divisor << " (" << f0 << " Hz)";
        int peak = 0;
        for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
        EXPECT_LT(peak, 26000) << "divisor " << divisor << ": headroom against clipping";
    }
}

// ── the WAV file ───────────────────────────────────────────────────────────

namespace fs = std::filesystem;

// A target as the outputs' check leaves it.
OutputTarget checked_target(const fs::path& path) {
    OutputTarget target{};
    std::string error;
    // EXPECT, because gtest's ASSERT macros can only be used in functions returning void; after a
    // failed check the target is still returned.
    EXPECT_TRUE(output_target_check("--wav", path.string(), false, &target, &error)) << error;
    return target;
}

fs::path fresh_folder(const char* name) {
    // The process id keeps test runs going on at the same time apart, and the name keeps the tests
    // of one run apart.
    const fs::path folder = fs::temp_directory_path() / ("vorlan-wav-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

uint32_t u32_at(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    // Little-endian, built from the highest byte down: 80 BB 00 00 in hex reads as 48000. The cast
    // to unsigned keeps a byte above 127 from being sign-extended over the others.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

uint16_t u16_at(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// A file that cannot be opened reads as an empty string, so the caller's size or content check is
// what fails.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WavWriter, WritesAValidHeaderAndTheSamples) {
    const fs::path folder = fresh_folder("valid");
    const fs::path target = folder / "show.wav";
    std::vector<int16_t> samples(3001);
    // The narrowing cast wraps, so the ramp climbs from -30000 past 32767 and on from the negative
    // end, covering both signs and high and low bytes.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 37 - 30000);
    std::string error;
    WavWriter wav{};
    ASSERT_TRUE(wav_open(wav, checked_target(target), -1, &error)) << error;
    wav_write(wav, samples.data(), 1000);
    EXPECT_FALSE(fs::exists(target)) << "the target appears only when complete";
    wav_write(wav, samples.data() + 1000, 2001);
    // Completing comes before committing, and the target is read only after the commit.
    ASSERT_TRUE(wav_complete(wav, &error)) << error;
    OutputFile* files[] = {&wav.out};
    ASSERT_TRUE(output_files_commit(files, 1, &error)) << error;

    const std::string bytes = read_all(target);
    // 44 header bytes and two per sample: 3001 samples make 6046 bytes. The RIFF size leaves out
    // its own first 8 bytes (6038), and the data size counts samples only (6002).
    ASSERT_EQ(bytes.size(), 44 + 2 * samples.size());
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(u32_at(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32_at(bytes, 16), 16u);     // fmt size
    EXPECT_EQ(u16_at(bytes, 20), 1);       // PCM
    EXPECT_EQ(u16_at(bytes, 22), 1);       // mono
    EXPECT_EQ(u32_at(bytes, 24), 48000u);  // samples per second
    EXPECT_EQ(u32_at(bytes, 28), 96000u);  // bytes per second
    EXPECT_EQ(u16_at(bytes, 32), 2);       // bytes per sample frame
    EXPECT_EQ(u16_at(bytes, 34), 16);      // bits per sample
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(u32_at(bytes, 40), 2 * samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(static_cast<int16_t>(u16_at(bytes, 44 + 2 * i)), samples[i]) << "sample " << i;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1) << "no temporary file left";
    fs::remove_all(folder);
}

TEST(WavWriter, DiscardLeavesNoFileAndKeepsAnOldOne) {
    const fs::path folder = fresh_folder("abort");
    const fs::path fresh = folder / "fresh.wav", old = folder / "old.wav";
    { std::ofstream(old) << "the last good recording"; }
    const int16_t samples[4] = {1, -1, 2, -2};
    // Once with no file at the target and once with one already there; neither recording is
    // completed or committed before the discard.
    for (const fs::path& target : {fresh, old}) {
        std::string error;
        WavWriter wav{};
        ASSERT_TRUE(wav_open(wav, checked_target(target), -1, &error)) << error;
        wav_write(wav, samples, 4);
        std::string left;
        EXPECT_TRUE(output_file_discard(wav.out, &left)) << left;
    }
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(read_all(old), "the last good recording");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1) << "only old.wav remains";
    fs::remove_all(folder);
}

TEST(WavWriter, AnUnwritableFolderIsReportedWithItsPath) {
    const fs::path folder = fresh_folder("missing");
    const fs::path target = folder / "no-such-folder" / "show.wav";
    std::string error;
    WavWriter wav{};
    // Filled in by hand, bypassing checked_target, so that wav_open itself meets the missing
    // folder.
    OutputTarget missing{};
    missing.path = missing.given = target.string();
    EXPECT_FALSE(wav_open(wav, missing, -1, &error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
    // Compared with strerror's own text, so the test follows whatever wording the C library uses.
    EXPECT_NE(error.find(std::strerror(ENOENT)), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(target));
    fs::remove_all(folder);
}

}  // namespace
