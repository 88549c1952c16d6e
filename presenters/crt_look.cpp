// SPDX-License-Identifier: MIT
#include "presenters/crt_look.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// The tube's constants: the shader text below and the CPU's twin both take them from here.
constexpr float corner_radius = 0.12f;   // the face's rounded corners, in half its height
constexpr float edge_softness = 60.0f;   // the corners' edge fades over 1/60 of half the height
constexpr float scan_depth = 0.60f;      // how dark the gap between two lines gets, at most
// Fewer window rows per line than scan_from cannot draw a gap without a beat from
// line to line; the gaps deepen up to scan_full rows per line.
constexpr float scan_from = 1.5f;
constexpr float scan_full = 4.2f;
constexpr float mask_other = 0.50f;      // a dot passes this much of the other two primaries
constexpr float mask_between = 0.60f;    // the staggered row of triads between two: dimmer
constexpr float depth_least = 0.12f;     // even white keeps this much of the pattern (a little darker)
constexpr float beam_edge = 2.0f;        // the beam's edge between two pixels spans half a pixel
// Added to where the beam is, in pixels and lines: at many window sizes a window
// pixel's centre falls exactly on the boundary between two lines, where the
// GPU's rounding and the CPU's could pick different lines. Moved off by an odd
// small amount, no common size has such a tie.
constexpr float untie = 0.00137f;

// The shader's text: the constants printed in, then the formula the CPU's drawing below repeats.
const char* const tube_formula = R"(
vec3 crt_tube(vec2 p, vec2 face, float bend) {
    vec2 n = p / face * 2.0 - 1.0;
    vec2 d = max(abs(n) * vec2(4.0 / 3.0, 1.0) - vec2(4.0 / 3.0 - crt_corner, 1.0 - crt_corner), 0.0);
    float shape = clamp((crt_corner - sqrt(dot(d, d))) * crt_edge, 0.0, 1.0);
    if (shape <= 0.0) return vec3(0.0);
    n *= 1.0 + bend * dot(n, n);
    vec2 at = (n / crt_share + 1.0) * vec2(160.0, 100.0) + crt_untie;
    float line = floor(at.y);
    float off = at.y - line - 0.5;
    float x0 = floor(at.x - 0.5);
    float t = clamp((at.x - x0 - 1.0) * crt_beam_edge + 0.5, 0.0, 1.0);
    t = t * t * (3.0 - 2.0 * t);
    vec3 colour = border;
    if (at.x >= 0.0 && at.x < 320.0 && line >= 0.0 && line < 200.0) {
        float v = (line + 0.5) / 200.0;
        vec3 left = texture2D(picture, vec2((max(x0, 0.0) + 0.5) / 320.0, v)).rgb;
        vec3 right = texture2D(picture, vec2((min(x0 + 1.0, 319.0) + 0.5) / 320.0, v)).rgb;
        colour = mix(left, right, t);
    }
    float rows = face.y * crt_share / 200.0;
    float depth = crt_scan_depth * clamp((rows - crt_scan_from) / (crt_scan_full - crt_scan_from), 0.0, 1.0);
    float w = 3.14159265 / rows;
    float scan = 1.0 - 0.5 * depth + 0.5 * depth * (sin(w) / w) * cos(6.28318531 * off);
    vec2 cell = floor(p);
    float triad = floor((cell.x + 0.5) / 3.0);
    float stripe = cell.x - 3.0 * triad;
    float between = triad + cell.y - 2.0 * floor((triad + cell.y + 0.5) / 2.0);
    vec3 own = 1.0 - step(0.5, abs(vec3(stripe) - vec3(0.0, 1.0, 2.0)));
    vec3 pattern = scan * (crt_mask_other + (1.0 - crt_mask_other) * own) * (1.0 - (1.0 - crt_mask_between) * between);
    float mean = (1.0 - 0.5 * depth) * (1.0 + crt_mask_between) * (1.0 + 2.0 * crt_mask_other) / 6.0;
    vec3 k = clamp((1.0 - colour) / (1.0 - mean), crt_depth_least, 1.0);
    return colour * (1.0 - k * (1.0 - pattern)) / max(1.0 - k * (1.0 - mean), colour) * shape;
}
)";

// std::floor for the small values here, without a call into the library.
float floor_of(float v) {
    const float whole = static_cast<float>(static_cast<int>(v));
    return whole > v ? whole - 1.0f : whole;
}
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The shader's crt_tube, operation for operation in single precision, in three
// steps: what depends on the face's size alone (where each pixel's beam lands,
// the scanline's profile there, the mask, the rounded corners) is laid out once
// for that size; each frame then only mixes the picture's colours and lights the
// mask with them, four pixels at a time. Every step keeps the formula's own
// operations in its own order, so the bytes are those of the formula evaluated
// pixel by pixel.

// Four neighbouring pixels' values of one channel (lanes left to right).
using Lanes = float __attribute__((vector_size(16)));
using LaneMask = int32_t __attribute__((vector_size(16)));
constexpr int lanes = 4;

Lanes splat(float v) { return Lanes{v, v, v, v}; }
Lanes load_lanes(const float* at) {
    Lanes v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
// Lane by lane `a < b ? a : b` and `a > b ? a : b`: the SSE minimum and maximum
// exactly (equal or unordered lanes give b).
#if defined(__SSE2__)
Lanes first_if_less(Lanes a, Lanes b) { return _mm_min_ps(a, b); }
Lanes first_if_greater(Lanes a, Lanes b) { return _mm_max_ps(a, b); }
#else
Lanes pick(LaneMask mask, Lanes then, Lanes otherwise) {
    return reinterpret_cast<Lanes>((reinterpret_cast<LaneMask>(then) & mask) | (reinterpret_cast<LaneMask>(otherwise) & ~mask));
}
Lanes first_if_less(Lanes a, Lanes b) { return pick(a < b, a, b); }
Lanes first_if_greater(Lanes a, Lanes b) { return pick(a > b, a, b); }
#endif
// std::clamp(v, lo, hi), lane by lane: `v < lo ? lo : hi < v ? hi : v`. Where
// v < lo the inner minimum is v itself, so the outer choice is a maximum; a
// lane equal to lo gives lo, which is v but for the sign of a zero (only a
// clamp to 0..1 could see one, and its byte is 0 either way).
Lanes clamp_lanes(Lanes v, float lo, float hi) { return first_if_greater(first_if_less(splat(hi), v), splat(lo)); }
// std::max(a, b), lane by lane: `a < b ? b : a`.
Lanes larger(Lanes a, Lanes b) { return first_if_greater(b, a); }

// The face's terms: how deep the gaps between lines go, the beam's profile
// across a line, the mean light the gaps and the mask leave.
struct FaceTerms {
    float depth, sinc, mean;
};
FaceTerms face_terms(float face_h) {
    const float rows = face_h * crt_picture_share / 200.0f;
    FaceTerms terms;
    terms.depth = scan_depth * clamp01((rows - scan_from) / (scan_full - scan_from));
    const float w = 3.14159265f / rows;
    terms.sinc = std::sin(w) / w;
    terms.mean = (1.0f - 0.5f * terms.depth) * (1.0f + mask_between) * (1.0f + 2.0f * mask_other) / 6.0f;
    return terms;
}
// The beam's light at `off` lines from a line's centre.
float scan_at(const FaceTerms& terms, float off) {
    return 1.0f - 0.5f * terms.depth + 0.5f * terms.depth * terms.sinc * std::cos(6.28318531f * off);
}

// Face coordinate n (-1..1) of the pixel centre `at` across `size` pixels.
float face_coordinate(int at, float size) { return (static_cast<float>(at) + 0.5f) / size * 2.0f - 1.0f; }
// How far a coordinate lies into the rounded corner's square, across and down.
float corner_across(float nx) { return std::max(std::abs(nx) * (4.0f / 3.0f) - (4.0f / 3.0f - corner_radius), 0.0f); }
float corner_down(float ny) { return std::max(std::abs(ny) * 1.0f - (1.0f - corner_radius), 0.0f); }
// The face's edge: 1 inside, fading to 0 (and below: the case) across the rounded edge.
float shape_of(float across_squared, float down_squared) {
    return clamp01((corner_radius - std::sqrt(across_squared + down_squared)) * edge_softness);
}

// Where the beam of face point (nx, ny) lands on the picture: its pixel pair
// and the mix between them, its line and the distance from the line's centre.
struct Landing {
    bool across, down, inside;  // within the picture's columns, its lines, both
    int left, right, line;      // picture columns (valid when `across`) and line (when `down`)
    float t, off;
};
Landing landing(float nx, float ny, float bend) {
    const float bent = 1.0f + bend * (nx * nx + ny * ny);
    nx *= bent;
    ny *= bent;
    const float at_x = (nx / crt_picture_share + 1.0f) * 160.0f + untie, at_y = (ny / crt_picture_share + 1.0f) * 100.0f + untie;
    const float line = floor_of(at_y);
    const float x0 = floor_of(at_x - 0.5f);
    float t = clamp01((at_x - x0 - 1.0f) * beam_edge + 0.5f);
    t = t * t * (3.0f - 2.0f * t);
    Landing l;
    l.across = at_x >= 0.0f && at_x < 320.0f;
    l.down = line >= 0.0f && line < 200.0f;
    l.inside = l.across && l.down;
    l.left = l.across ? static_cast<int>(std::max(x0, 0.0f)) : 0;
    l.right = l.across ? static_cast<int>(std::min(x0 + 1.0f, 319.0f)) : 0;
    l.line = l.down ? static_cast<int>(line) : 0;
    l.t = t;
    l.off = at_y - line - 0.5f;
    return l;
}

// The mask at pixel column x depends on x % 6, its phase: the stripe x % 3 and
// whether its triad x / 3 is odd. `mask_rep[c][p]`: what primary c passes at
// phase p; `between_rep[y & 1][p]`: what the staggered rows pass on face row y
// (less where the triad's and the row's oddness differ). Repeated past one
// period, so that four lanes load from any phase.
constexpr int mask_period = 6;
constexpr int rep_length = mask_period + lanes - 1;

// A face row's part in the picture: the mask's pattern along it (straight faces,
// where the scan is the row's own) and the runs of the face's edge on it.
struct FaceRow {
    float pattern_rep[3][rep_length];  // straight faces: scan * mask * between, by phase
    float down_squared;                // corner_down(ny) squared
    int line;                          // straight faces: the picture line, or -1: the border
    int lit_from, lit_to;              // outside [lit_from, lit_to): the case (shape 0)
    int full_from, full_to;            // inside [full_from, full_to): shape 1
};

// Everything that depends on the face's size and bend alone.
struct Layout {
    int w = 0, h = 0;
    bool curved = false;
    int padded_w = 0;  // w rounded up to whole lanes
    FaceTerms terms{};
    float mask_rep[3][rep_length];
    float between_rep[2][rep_length];
    std::vector<FaceRow> rows;
    std::vector<float> across_squared;  // by column: corner_across(nx) squared
    // Straight faces, by column: the picture columns sampled, their values' mask, the mix.
    std::vector<int16_t> left, right;
    std::vector<uint8_t> column_mask;
    std::vector<float> column_t;
    // Curved faces, by pixel (rows padded_w apart): where its samples are
    // (curved_sample), the mix and the beam's light.
    std::vector<uint32_t> sample;
    std::vector<float> pixel_t, pixel_scan;
};

// A sample's pixel value is the picture's `& mask`: 3 inside the picture, 0
// outside (value 0 is the border's colour).
constexpr uint8_t value_mask(bool inside) { return inside ? 3 : 0; }
// A curved face's pixel samples the picture at `left` (y * 320 + x) and `step`
// (0 or 1) pixels right of it, both values `& value_mask(inside)`.
constexpr uint32_t curved_sample(int left, bool inside, int step) {
    return static_cast<uint32_t>(left) | static_cast<uint32_t>(value_mask(inside)) << 16 | static_cast<uint32_t>(step) << 18;
}

std::shared_ptr<const Layout> lay_out(int w, int h, bool curved) {
    auto layout = std::make_shared<Layout>();
    Layout& l = *layout;
    l.w = w;
    l.h = h;
    l.curved = curved;
    l.padded_w = (w + lanes - 1) / lanes * lanes;
    const float face_w = static_cast<float>(w), face_h = static_cast<float>(h);
    const float bend = curved ? crt_curvature : 0.0f;
    l.terms = face_terms(face_h);
    for (int p = 0; p < rep_length; ++p) {
        const int phase = p % mask_period;
        for (int c = 0; c < 3; ++c) {
            const float own = phase % 3 == c ? 1.0f : 0.0f;
            l.mask_rep[c][p] = mask_other + (1.0f - mask_other) * own;
        }
        for (int odd = 0; odd < 2; ++odd) {
            const float between = static_cast<float>((phase / 3 + odd) & 1);
            l.between_rep[odd][p] = 1.0f - (1.0f - mask_between) * between;
        }
    }
    std::vector<float> nx(static_cast<size_t>(l.padded_w));
    l.across_squared.resize(static_cast<size_t>(l.padded_w));
    for (int x = 0; x < l.padded_w; ++x) {
        nx[x] = face_coordinate(std::min(x, w - 1), face_w);
        const float across = corner_across(nx[x]);
        l.across_squared[x] = across * across;
    }
    if (!curved) {
        l.left.resize(static_cast<size_t>(l.padded_w));
        l.right.resize(static_cast<size_t>(l.padded_w));
        l.column_mask.resize(static_cast<size_t>(l.padded_w));
        l.column_t.resize(static_cast<size_t>(l.padded_w));
        for (int x = 0; x < l.padded_w; ++x) {  // without the bend a column lands the same on every row
            const Landing at = landing(nx[x], 0.0f, 0.0f);
            l.left[x] = static_cast<int16_t>(at.left);
            l.right[x] = static_cast<int16_t>(at.right);
            l.column_mask[x] = value_mask(at.across);
            l.column_t[x] = at.t;
        }
    } else {
        const size_t pixels = static_cast<size_t>(l.padded_w) * static_cast<size_t>(h);
        l.sample.resize(pixels);
        l.pixel_t.resize(pixels);
        l.pixel_scan.resize(pixels);
    }
    l.rows.resize(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        FaceRow& row = l.rows[y];
        const float ny = face_coordinate(y, face_h);
        const float down = corner_down(ny);
        row.down_squared = down * down;
        if (!curved) {  // and a row the same at every column
            const Landing at = landing(0.0f, ny, 0.0f);
            row.line = at.down ? at.line : -1;
            const float scan = scan_at(l.terms, at.off);
            for (int c = 0; c < 3; ++c)
                for (int p = 0; p < rep_length; ++p)
                    row.pattern_rep[c][p] = scan * l.mask_rep[c][p] * l.between_rep[y & 1][p];
        } else {
            row.line = -1;
            const size_t base = static_cast<size_t>(y) * static_cast<size_t>(l.padded_w);
            for (int x = 0; x < l.padded_w; ++x) {
                const Landing at = landing(nx[x], ny, bend);
                l.sample[base + x] = curved_sample(at.line * screen_width + at.left, at.inside, at.right - at.left);
                l.pixel_t[base + x] = at.t;
                l.pixel_scan[base + x] = scan_at(l.terms, at.off);
            }
        }
        // The edge's runs on this row, found pixel by pixel.
        row.lit_from = w;
        row.lit_to = 0;
        row.full_from = row.full_to = 0;
        for (int x = 0; x < w; ++x) {
            const float shape = shape_of(l.across_squared[x], row.down_squared);
            if (shape > 0.0f) {
                row.lit_from = std::min(row.lit_from, x);
                row.lit_to = x + 1;
            }
            if (shape == 1.0f && row.full_from == row.full_to) {
                row.full_from = x;
                row.full_to = x + 1;
                while (row.full_to < w && shape_of(l.across_squared[row.full_to], row.down_squared) == 1.0f) ++row.full_to;
            }
        }
    }
    return layout;
}

// The layouts of the last few face sizes, shared by every thread drawing: a
// recording's workers draw the same face, a window its own.
// Held while the kept layouts are looked up or made: a flag, not a std::mutex,
// which MinGW's win32 thread model lacks; a wait is rare (a new size's first frame).
struct KeptLayoutsHeld {
    static std::atomic_flag& busy() {
        static std::atomic_flag flag = ATOMIC_FLAG_INIT;
        return flag;
    }
    KeptLayoutsHeld() {
        while (busy().test_and_set(std::memory_order_acquire)) {}
    }
    ~KeptLayoutsHeld() { busy().clear(std::memory_order_release); }
};

std::shared_ptr<const Layout> layout_for(int w, int h, bool curved) {
    static std::shared_ptr<const Layout> kept[4];
    static int next_replaced = 0;
    const KeptLayoutsHeld hold;
    for (const auto& layout : kept)
        if (layout && layout->w == w && layout->h == h && layout->curved == curved) return layout;
    std::shared_ptr<const Layout>& slot = kept[next_replaced];
    next_replaced = (next_replaced + 1) % 4;
    slot = lay_out(w, h, curved);
    return slot;
}

// The frame's colours (0..1) for each pair of neighbouring pixel values, as
// the beam mixes them: the left one's channels and the step to the right one's
// (lanes red, green, blue, 0), by left value * 4 + right value. Outside the
// picture both samples are value 0: the border, mixed with itself, is itself.
struct PairColours {
    Lanes from[16], step[16];
};
PairColours pair_colours(const Rgb colours[4]) {
    Lanes colour[4];
    for (int i = 0; i < 4; ++i) colour[i] = Lanes{colours[i].r / 255.0f, colours[i].g / 255.0f, colours[i].b / 255.0f, 0.0f};
    PairColours pairs;
    for (int left = 0; left < 4; ++left)
        for (int right = 0; right < 4; ++right) {
            pairs.from[left * 4 + right] = colour[left];
            pairs.step[left * 4 + right] = colour[right] - colour[left];
        }
    return pairs;
}
// Four pixels' colours (lanes r, g, b, 0 each) as three channels of four lanes.
void to_channels(const Lanes p[4], Lanes channel[3]) {
    const Lanes low01 = __builtin_shufflevector(p[0], p[1], 0, 4, 1, 5), low23 = __builtin_shufflevector(p[2], p[3], 0, 4, 1, 5);
    const Lanes high01 = __builtin_shufflevector(p[0], p[1], 2, 6, 3, 7), high23 = __builtin_shufflevector(p[2], p[3], 2, 6, 3, 7);
    channel[0] = __builtin_shufflevector(low01, low23, 0, 1, 4, 5);
    channel[1] = __builtin_shufflevector(low01, low23, 2, 3, 6, 7);
    channel[2] = __builtin_shufflevector(high01, high23, 0, 1, 4, 5);
}
// The mixed colour of four pixels, by channel, from their value pairs and mixes.
inline __attribute__((always_inline)) void mix(const PairColours& pairs, const int pair[lanes], Lanes t, Lanes mixed[3]) {
    const Lanes from_rgb[lanes] = {pairs.from[pair[0]], pairs.from[pair[1]], pairs.from[pair[2]], pairs.from[pair[3]]};
    const Lanes step_rgb[lanes] = {pairs.step[pair[0]], pairs.step[pair[1]], pairs.step[pair[2]], pairs.step[pair[3]]};
    Lanes from[3], step[3];
    to_channels(from_rgb, from);
    to_channels(step_rgb, step);
    #pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) mixed[c] = from[c] + step[c] * t;
}

// A colour's depth of pattern and what makes up for the light it takes.
Lanes depth_of(Lanes colour, float mean) { return clamp_lanes((1.0f - colour) / (1.0f - mean), depth_least, 1.0f); }
Lanes norm_of(Lanes colour, Lanes k, float mean) { return larger(1.0f - k * (1.0f - mean), colour); }
// The light of a colour through a pattern, before the face's edge.
Lanes lit(Lanes colour, Lanes k, Lanes norm, Lanes pattern) { return colour * (1.0f - k * (1.0f - pattern)) / norm; }

LaneMask to_bytes(Lanes v) {
    return __builtin_convertvector(clamp_lanes(v, 0.0f, 1.0f) * 255.0f + 0.5f, LaneMask);  // to nearest
}
// Four pixels' channels into 0x00RRGGBB words, the lanes of the face's edge
// with their shape (no shape: inside it); `count` of them stored.
inline __attribute__((always_inline)) void store_words(const Lanes light[3], const float* shape, uint32_t* out, int count) {
    LaneMask bytes[3];
    #pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) bytes[c] = to_bytes(shape ? light[c] * load_lanes(shape) : light[c]);
    const LaneMask words = bytes[0] << 16 | bytes[1] << 8 | bytes[2];
    if (count == lanes) std::memcpy(out, &words, sizeof words);
    else
        for (int i = 0; i < count; ++i) out[i] = static_cast<uint32_t>(words[i]);
}

// Four pixels from x on face row y: black outside the edge, else their light
// through the edge (shape_of each, where the edge runs through them).
inline __attribute__((always_inline)) void store_through_edge(const Layout& l, const FaceRow& row, int x, const Lanes light[3], uint32_t* out) {
    const int count = std::min(lanes, l.w - x);
    if (x >= row.full_from && x + count <= row.full_to) return store_words(light, nullptr, out, count);
    if (x + count <= row.lit_from || x >= row.lit_to) {
        for (int i = 0; i < count; ++i) out[i] = 0;
        return;
    }
    float shape[lanes];
    for (int i = 0; i < lanes; ++i) {
        const float s = shape_of(l.across_squared[x + i], row.down_squared);
        shape[i] = s <= 0.0f ? 0.0f : s;  // the case: black
    }
    store_words(light, shape, out, count);
}

// Straight faces: every face row of one picture line mixes the same colours at
// each column, so a line's columns are mixed once (a stretch at a time) for all its rows.
constexpr int columns_at_once = 256;

void draw_straight(const Layout& l, const uint8_t* pixels, const PairColours& pairs, uint32_t* out, int64_t stride) {
    const float mean = l.terms.mean;
    alignas(16) float colour[3][columns_at_once], depth[3][columns_at_once], norm[3][columns_at_once];
    for (int first_row = 0; first_row < l.h;) {
        const int line = l.rows[first_row].line;
        int end_row = first_row + 1;
        while (end_row < l.h && l.rows[end_row].line == line) ++end_row;
        const uint8_t* picture_line = line >= 0 ? pixels + line * screen_width : nullptr;
        for (int from = 0; from < l.w; from += columns_at_once) {
            const int to = std::min(l.padded_w, from + columns_at_once);
            for (int x = from; x < to; x += lanes) {
                int pair[lanes] = {0, 0, 0, 0};
                if (picture_line)
                    for (int i = 0; i < lanes; ++i) {
                        const int mask = l.column_mask[x + i];
                        pair[i] = (picture_line[l.left[x + i]] & mask) << 2 | (picture_line[l.right[x + i]] & mask);
                    }
                Lanes mixed[3];
                mix(pairs, pair, load_lanes(&l.column_t[x]), mixed);
                #pragma GCC unroll 3
                for (int c = 0; c < 3; ++c) {
                    const Lanes k = depth_of(mixed[c], mean), n = norm_of(mixed[c], k, mean);
                    std::memcpy(&colour[c][x - from], &mixed[c], sizeof mixed[c]);
                    std::memcpy(&depth[c][x - from], &k, sizeof k);
                    std::memcpy(&norm[c][x - from], &n, sizeof n);
                }
            }
            for (int y = first_row; y < end_row; ++y) {
                const FaceRow& row = l.rows[y];
                uint32_t* out_row = out + y * stride;
                for (int x = from; x < to; x += lanes) {
                    const int phase = x % mask_period;
                    Lanes light[3];
                    #pragma GCC unroll 3
                    for (int c = 0; c < 3; ++c) {
                        light[c] = lit(load_lanes(&colour[c][x - from]), load_lanes(&depth[c][x - from]),
                                       load_lanes(&norm[c][x - from]), load_lanes(&row.pattern_rep[c][phase]));
                    }
                    store_through_edge(l, row, x, light, out_row + x);
                }
            }
        }
        first_row = end_row;
    }
}

// Curved faces: each pixel lands on the picture its own way.
void draw_curved(const Layout& l, const uint8_t* pixels, const PairColours& pairs, uint32_t* out, int64_t stride) {
    const float mean = l.terms.mean;
    for (int y = 0; y < l.h; ++y) {
        const FaceRow& row = l.rows[y];
        uint32_t* out_row = out + y * stride;
        const size_t base = static_cast<size_t>(y) * static_cast<size_t>(l.padded_w);
        for (int x = 0, phase = 0; x < l.w; x += lanes, phase = (phase + lanes) % mask_period) {
            const size_t at = base + static_cast<size_t>(x);
            if (x + lanes <= row.lit_from || x >= row.lit_to) {  // the case
                for (int i = 0, count = std::min(lanes, l.w - x); i < count; ++i) out_row[x + i] = 0;
                continue;
            }
            int pair[lanes];
            for (int i = 0; i < lanes; ++i) {
                const uint32_t sample = l.sample[at + i];
                const uint8_t* left = pixels + (sample & 0xffff);
                const int mask = sample >> 16 & 3;
                pair[i] = (left[0] & mask) << 2 | (left[sample >> 18] & mask);
            }
            Lanes mixed[3];
            mix(pairs, pair, load_lanes(&l.pixel_t[at]), mixed);
            const Lanes scan = load_lanes(&l.pixel_scan[at]);
            const Lanes between = load_lanes(&l.between_rep[y & 1][phase]);
            Lanes light[3];
            #pragma GCC unroll 3
            for (int c = 0; c < 3; ++c) {
                const Lanes k = depth_of(mixed[c], mean);
                const Lanes pattern = scan * load_lanes(&l.mask_rep[c][phase]) * between;
                light[c] = lit(mixed[c], k, norm_of(mixed[c], k, mean), pattern);
            }
            store_through_edge(l, row, x, light, out_row + x);
        }
    }
}

}  // namespace

void crt_look_face(const uint8_t* pixels, const Rgb colours[4], bool curved, int face_w, int face_h, uint32_t* out,
                   int stride) {
    if (face_w <= 0 || face_h <= 0) return;
    const PairColours pairs = pair_colours(colours);
    const std::shared_ptr<const Layout> layout = layout_for(face_w, face_h, curved);
    if (curved) draw_curved(*layout, pixels, pairs, out, stride);
    else draw_straight(*layout, pixels, pairs, out, stride);
}

void crt_look_draw(const uint8_t* pixels, const Rgb colours[4], bool curved, uint32_t* out, int stride) {
    crt_look_face(pixels, colours, curved, crt_out_width, crt_out_height, out, stride);
}

const char* crt_tube_glsl() {
    static const std::string text = [] {
        char constants[1024];  // %g: each constant as written above, which GLSL reads back to the same float
        std::snprintf(constants, sizeof constants,
                      "const float crt_share = %g;\n"
                      "const float crt_curvature = %g;\n"
                      "const float crt_corner = %g;\n"
                      "const float crt_edge = %g;\n"
                      "const float crt_scan_depth = %g;\n"
                      "const float crt_scan_from = %g;\n"
                      "const float crt_scan_full = %g;\n"
                      "const float crt_mask_other = %g;\n"
                      "const float crt_mask_between = %g;\n"
                      "const float crt_depth_least = %g;\n"
                      "const float crt_beam_edge = %g;\n"
                      "const float crt_untie = %g;\n",
                      double{crt_picture_share}, double{crt_curvature}, double{corner_radius}, double{edge_softness},
                      double{scan_depth}, double{scan_from}, double{scan_full}, double{mask_other}, double{mask_between},
                      double{depth_least}, double{beam_edge}, double{untie});
        auto with_point = [](std::string s) {  // GLSL wants "60.0", not "60"
            std::string out;
            size_t at = 0;
            while (at < s.size()) {
                const size_t eq = s.find("= ", at);
                if (eq == std::string::npos) break;
                const size_t end = s.find(';', eq);
                std::string number = s.substr(eq + 2, end - eq - 2);
                if (number.find_first_of(".e") == std::string::npos) number += ".0";
                out += s.substr(at, eq + 2 - at) + number + ";";
                at = end + 1;
            }
            return out + s.substr(at);
        };
        return with_point(constants) + tube_formula;
    }();
    return text.c_str();
}

const char* const look_names[look_count] = {"sharp", "crt", "crt-curved"};

Look look_named(const char* name) {
    for (int look = 1; look < look_count; ++look)
        if (std::string_view(name) == look_names[look]) return static_cast<Look>(look);
    return Look::sharp;
}
