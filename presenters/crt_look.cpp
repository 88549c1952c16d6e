// SPDX-License-Identifier: MIT
#include "presenters/crt_look.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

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

// The shader's text: the constants printed in, then the formula crt_pixel() repeats.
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

struct Vec3 {
    float c[3];
};
bool operator!=(const Vec3& a, const Vec3& b) { return a.c[0] != b.c[0] || a.c[1] != b.c[1] || a.c[2] != b.c[2]; }

// What neighbouring pixels share, worked out once: the face's terms, and the
// beam's profile at the last distance from a line's centre (every pixel of a
// window row has the same without the bend).
struct Memo {
    float rows = -1, depth = 0, sinc = 0, mean = 0;
    float off = -1, scan = 0;
    Vec3 colour{{-1, -1, -1}}, k, norm;  // the last colour's depth and what makes up for it
};

// The shader's crt_tube, operation for operation in single precision; `picture`
// gives the displayed colour of pixel (x, y) as 0..1.
template <typename Picture>
Vec3 crt_pixel(int x, int y, float face_w, float face_h, float bend, const Vec3& border, const Picture& picture,
               Memo& memo) {
    const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
    float nx = px / face_w * 2.0f - 1.0f, ny = py / face_h * 2.0f - 1.0f;
    const float dx = std::max(std::abs(nx) * (4.0f / 3.0f) - (4.0f / 3.0f - corner_radius), 0.0f);
    const float dy = std::max(std::abs(ny) * 1.0f - (1.0f - corner_radius), 0.0f);
    const float shape = clamp01((corner_radius - std::sqrt(dx * dx + dy * dy)) * edge_softness);
    if (shape <= 0.0f) return {{0, 0, 0}};
    const float bent = 1.0f + bend * (nx * nx + ny * ny);
    nx *= bent;
    ny *= bent;
    const float at_x = (nx / crt_picture_share + 1.0f) * 160.0f + untie, at_y = (ny / crt_picture_share + 1.0f) * 100.0f + untie;
    const float line = floor_of(at_y);
    const float off = at_y - line - 0.5f;
    const float x0 = floor_of(at_x - 0.5f);
    float t = clamp01((at_x - x0 - 1.0f) * beam_edge + 0.5f);
    t = t * t * (3.0f - 2.0f * t);
    Vec3 colour = border;
    if (at_x >= 0.0f && at_x < 320.0f && line >= 0.0f && line < 200.0f) {
        const int at_line = static_cast<int>(line);
        const Vec3 left = picture(static_cast<int>(std::max(x0, 0.0f)), at_line);
        const Vec3 right = picture(static_cast<int>(std::min(x0 + 1.0f, 319.0f)), at_line);
        for (int c = 0; c < 3; ++c) colour.c[c] = left.c[c] + (right.c[c] - left.c[c]) * t;
    }
    const float rows = face_h * crt_picture_share / 200.0f;
    if (rows != memo.rows) {
        memo.rows = rows;
        memo.depth = scan_depth * clamp01((rows - scan_from) / (scan_full - scan_from));
        const float w = 3.14159265f / rows;
        memo.sinc = std::sin(w) / w;
        memo.mean = (1.0f - 0.5f * memo.depth) * (1.0f + mask_between) * (1.0f + 2.0f * mask_other) / 6.0f;
        memo.off = -1;
        memo.colour = {{-1, -1, -1}};
    }
    const float depth = memo.depth, mean = memo.mean;
    if (off != memo.off) {
        memo.off = off;
        memo.scan = 1.0f - 0.5f * depth + 0.5f * depth * memo.sinc * std::cos(6.28318531f * off);
    }
    const float scan = memo.scan;
    // The shader's floors of whole numbers, in whole numbers.
    const int stripe = x % 3;
    const float between = static_cast<float>((x / 3 + y) & 1);
    if (colour != memo.colour) {
        memo.colour = colour;
        for (int c = 0; c < 3; ++c) {
            memo.k.c[c] = std::clamp((1.0f - colour.c[c]) / (1.0f - mean), depth_least, 1.0f);
            memo.norm.c[c] = std::max(1.0f - memo.k.c[c] * (1.0f - mean), colour.c[c]);
        }
    }
    Vec3 out;
    for (int c = 0; c < 3; ++c) {
        const float own = stripe == c ? 1.0f : 0.0f;
        const float pattern = scan * (mask_other + (1.0f - mask_other) * own) * (1.0f - (1.0f - mask_between) * between);
        const float k = memo.k.c[c];
        out.c[c] = colour.c[c] * (1.0f - k * (1.0f - pattern)) / memo.norm.c[c] * shape;
    }
    return out;
}

uint32_t to_bytes(const Vec3& v) {
    uint32_t rgb = 0;
    for (int c = 0; c < 3; ++c) rgb = rgb << 8 | static_cast<uint32_t>(clamp01(v.c[c]) * 255.0f + 0.5f);  // to nearest
    return rgb;
}

}  // namespace

void crt_look_face(const uint8_t* pixels, const Rgb colours[4], bool curved, int face_w, int face_h, uint32_t* out,
                   int stride) {
    Vec3 palette[4];
    for (int i = 0; i < 4; ++i)
        palette[i] = {{colours[i].r / 255.0f, colours[i].g / 255.0f, colours[i].b / 255.0f}};
    auto picture = [&](int x, int y) -> const Vec3& { return palette[pixels[y * screen_width + x] & 3]; };
    const float bend = curved ? crt_curvature : 0.0f;
    Memo memo;
    for (int y = 0; y < face_h; ++y) {
        uint32_t* row = out + static_cast<int64_t>(y) * stride;
        for (int x = 0; x < face_w; ++x)
            row[x] = to_bytes(crt_pixel(x, y, static_cast<float>(face_w), static_cast<float>(face_h), bend, palette[0], picture, memo));
    }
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

Look look_named(const char* name) {
    const std::string_view n = name;
    return n == "crt" ? Look::crt : n == "crt-curved" ? Look::crt_curved : Look::sharp;
}
