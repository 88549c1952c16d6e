// SPDX-License-Identifier: MIT
#include "presenters/crt_look.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

namespace {

constexpr int sx = crt_out_width / screen_width;    // 5 output columns per CGA pixel
constexpr int sy = crt_out_height / screen_height;  // 6 output rows per CGA line
constexpr float scan_sigma_dark = 0.20f;   // beam's height, in lines, for a dark pixel: clear gaps
constexpr float scan_sigma_bright = 0.25f; // and for a bright one: the beam swells and the gap narrows
constexpr float grille_other = 0.35f;      // a stripe passes this much of the other two primaries
constexpr float glow_share = 0.20f;        // of the blurred picture added: bloom and phosphor glow
constexpr float brightness = 1.00f;        // makes up for the light the gaps and the grille take
constexpr float curvature = 0.045f;        // --look crt-curved: how far the corners bend in
constexpr float corner_radius = 0.06f;     // of the picture's height
constexpr int glow_radius = 4;             // CGA pixels
constexpr int scan_steps = 64;             // the beam profile's table: steps over half a line

// sRGB-ish gamma of the monitor: the beam adds light, the stored colours are gamma-coded.
float to_linear(uint8_t c) { return std::pow(c / 255.0f, 2.2f); }
uint8_t to_display(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    return static_cast<uint8_t>(std::lround(std::pow(v, 1 / 2.2f) * 255));
}

// Per thread, since the recorder draws pictures on several workers at once; made
// on a thread's first picture. (Held in place as thread-local data, its 2.4 MB
// would be part of every thread's static TLS, and a thread started with a small
// stack, such as SDL's audio thread, could not start at all.)
struct Scratch {
    float light[screen_height][screen_width][3];  // linear light of each pixel
    float blur[screen_height][screen_width][3];   // horizontal pass of the glow
    float glow[screen_height][screen_width][3];   // the glow, both passes
    float kernel[2 * glow_radius + 1];
    uint8_t gamma_out[4096];
    // The beam's profile across a line, by distance from the line's centre (in
    // 1/scan_steps of a line) and the beam's level (in 1/255): an exp per channel
    // and output pixel would cost the recorder most of its time.
    float scan[scan_steps + 1][256];
    bool ready;
};
thread_local std::unique_ptr<Scratch> scratch;

void make_glow(Scratch& s) {
    float sum = 0;
    for (int i = -glow_radius; i <= glow_radius; ++i) sum += s.kernel[i + glow_radius] = std::exp(-0.5f * i * i / 4.0f);
    for (float& k : s.kernel) k /= sum;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            for (int c = 0; c < 3; ++c) {
                float v = 0;
                for (int i = -glow_radius; i <= glow_radius; ++i)
                    v += s.kernel[i + glow_radius] * s.light[y][std::clamp(x + i, 0, screen_width - 1)][c];
                s.blur[y][x][c] = v;
            }
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            for (int c = 0; c < 3; ++c) {
                float v = 0;
                for (int i = -glow_radius; i <= glow_radius; ++i)
                    v += s.kernel[i + glow_radius] * s.blur[std::clamp(y + i, 0, screen_height - 1)][x][c];
                s.glow[y][x][c] = v;
            }
}

// The face's shape: 1 inside, falling to 0 over the rounded corners and the edge.
float face(float nx, float ny) {  // nx, ny: -1..1 across the picture
    const float ax = std::abs(nx) * 4 / 3, ay = std::abs(ny);  // in units of half the height
    const float r = corner_radius * 2, cx = 4.0f / 3 - r, cy = 1 - r;
    const float dx = std::max(ax - cx, 0.0f), dy = std::max(ay - cy, 0.0f);
    const float outside = std::sqrt(dx * dx + dy * dy) - r;  // > 0 beyond the corner's arc
    const float edge = std::clamp(-outside * 60, 0.0f, 1.0f);
    const float vignette = 1 - 0.18f * (nx * nx * ny * ny) - 0.06f * (nx * nx + ny * ny);
    return edge * vignette;
}

}  // namespace

void crt_look_draw(const uint8_t* pixels, const Rgb colours[4], bool curved, uint32_t* out, int stride) {
    if (!scratch) scratch = std::make_unique<Scratch>();
    Scratch& s = *scratch;
    float palette[4][3];
    for (int i = 0; i < 4; ++i) {
        palette[i][0] = to_linear(colours[i].r);
        palette[i][1] = to_linear(colours[i].g);
        palette[i][2] = to_linear(colours[i].b);
    }
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            for (int c = 0; c < 3; ++c) s.light[y][x][c] = palette[pixels[y * screen_width + x] & 3][c];
    make_glow(s);
    if (!s.ready) {
        for (int i = 0; i < 4096; ++i) s.gamma_out[i] = to_display(i / 4095.0f);
        for (int d = 0; d <= scan_steps; ++d)
            for (int b = 0; b < 256; ++b) {
                const float off = 0.5f * static_cast<float>(d) / scan_steps, beam = static_cast<float>(b) / 255;
                const float sigma = scan_sigma_dark + (scan_sigma_bright - scan_sigma_dark) * beam;
                s.scan[d][b] = std::exp(-0.5f * off * off / (sigma * sigma));
            }
        s.ready = true;
    }

    for (int oy = 0; oy < crt_out_height; ++oy) {
        uint32_t* row = out + static_cast<int64_t>(oy) * stride;
        for (int ox = 0; ox < crt_out_width; ++ox) {
            float nx = (ox + 0.5f) / crt_out_width * 2 - 1, ny = (oy + 0.5f) / crt_out_height * 2 - 1;
            if (curved) {
                const float bend = 1 + curvature * (nx * nx + ny * ny);
                nx *= bend;
                ny *= bend;
            }
            const float shape = face(nx, ny);
            if (shape <= 0) {
                row[ox] = 0;
                continue;
            }
            // Where the beam is, in CGA pixels and lines.
            const float u = (nx + 1) / 2 * screen_width - 0.5f, v = (ny + 1) / 2 * screen_height - 0.5f;
            const int line = std::clamp(static_cast<int>(std::lround(v)), 0, screen_height - 1);
            const int off_step = std::min(static_cast<int>(std::abs(v - static_cast<float>(line)) * 2 * scan_steps + 0.5f), scan_steps);
            const float* scan_row = s.scan[off_step];
            const int x0 = std::clamp(static_cast<int>(std::floor(u)), 0, screen_width - 1);
            const int x1 = std::min(x0 + 1, screen_width - 1);
            float t = std::clamp(u - std::floor(u), 0.0f, 1.0f);
            t = t * t * (3 - 2 * t);  // the beam's edge: soft, yet the pixels stay distinct
            const int gx = std::clamp(static_cast<int>(u + 0.5f), 0, screen_width - 1);
            const int gy = std::clamp(static_cast<int>(v + 0.5f), 0, screen_height - 1);
            uint8_t channel[3];
            for (int c = 0; c < 3; ++c) {
                const float beam = s.light[line][x0][c] * (1 - t) + s.light[line][x1][c] * t;
                const float scan = scan_row[static_cast<int>(std::clamp(beam, 0.0f, 1.0f) * 255 + 0.5f)];
                const float grille = (ox % 3 == c) ? 1.0f : grille_other;
                const float lit = (beam * scan * grille * brightness + s.glow[gy][gx][c] * glow_share) * shape;
                channel[c] = s.gamma_out[static_cast<int>(std::clamp(lit, 0.0f, 1.0f) * 4095)];
            }
            row[ox] = uint32_t{channel[0]} << 16 | uint32_t{channel[1]} << 8 | channel[2];
        }
    }
}

uint32_t crt_mask_texel(int x, int y, int w, int h) {
    const float nx = (x + 0.5f) / w * 2 - 1, ny = (y + 0.5f) / h * 2 - 1;
    const float shape = face(nx, ny);
    const float v = (y + 0.5f) / h * screen_height;
    const float off_centre = v - std::floor(v) - 0.5f;
    const float scan = std::exp(-0.5f * off_centre * off_centre / (0.3f * 0.3f));
    uint32_t texel = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const float grille = (x % 3 == c) ? 1.0f : grille_other + 0.15f;
        const float m = std::clamp(scan * grille * shape, 0.0f, 1.0f);
        texel |= static_cast<uint32_t>(std::lround(m * 255)) << (16 - 8 * c);
    }
    return texel;
}

Look look_named(const char* name) {
    const std::string_view n = name;
    return n == "crt" ? Look::crt : n == "crt-curved" ? Look::crt_curved : Look::sharp;
}
