// SPDX-License-Identifier: MIT
#include "presenters/window/window_gl.h"

#include <SDL.h>

#include <cstdio>

Gl gl;

bool gl_load(std::string* missing) {
#define VORLAN_GL_LOOKUP(name)                                                        \
    gl.name = reinterpret_cast<decltype(gl.name)>(SDL_GL_GetProcAddress(#name));     \
    if (!gl.name) {                                                                   \
        *missing = #name;                                                             \
        return false;                                                                 \
    }
    VORLAN_GL_FUNCTIONS(VORLAN_GL_LOOKUP)
#undef VORLAN_GL_LOOKUP
    return true;
}

namespace {

// A quad covers the picture's rectangle or a part of it; `rect` gives the whole
// rectangle in clip space, `corner` the quad's corners across it.
const char* const vertex_source = R"(
attribute vec2 corner;
uniform vec4 rect;
void main() {
    gl_Position = vec4(mix(rect.xy, rect.zw, corner), 0.0, 1.0);
}
)";

// One pass: the picture scaled (SHARP, SMOOTH) or seen through the tube
// (CRT, CURVED), then the overlay over it (OVERLAY), flat and sharp. The picture
// texture holds the displayed colours; the overlay arrives as ARGB bytes, so its
// red and blue are swapped back here.
const char* const fragment_source = R"(
uniform sampler2D picture;
uniform sampler2D overlay;
uniform sampler2D glow;
uniform vec2 prescale;
uniform vec4 place;  // the rectangle's top left corner in window pixels (y up) and 1 / its size
const vec2 size = vec2(320.0, 200.0);

#ifdef CRT
const float grille_other = 0.35;  // a stripe passes this much of the other two primaries
const float glow_share = 0.20;    // of the blurred picture added: bloom and phosphor glow
const float curvature = 0.045;    // crt-curved: how far the corners bend in
const float corner_radius = 0.12; // of half the picture's height

// 1 inside the tube's face, falling to 0 over its rounded corners, darker towards them.
float face(vec2 n) {
    vec2 a = abs(n) * vec2(4.0 / 3.0, 1.0);
    vec2 d = max(a - vec2(4.0 / 3.0 - corner_radius, 1.0 - corner_radius), 0.0);
    float edge = clamp((corner_radius - sqrt(dot(d, d))) * 60.0, 0.0, 1.0);
    vec2 n2 = n * n;
    return edge * (1.0 - 0.18 * n2.x * n2.y - 0.06 * (n2.x + n2.y));
}

vec3 tube(vec2 p) {
    vec2 n = p * 2.0 - 1.0;
#ifdef CURVED
    n *= 1.0 + curvature * dot(n, n);
#endif
    float shape = face(n);
    if (shape <= 0.0) return vec3(0.0);
    vec2 q = (n + 1.0) * 0.5;
    // Where the beam is, in CGA pixels and lines; the line's own colours, their
    // edge eased so that the pixels stay distinct.
    vec2 beam_at = q * size - 0.5;
    float line = clamp(floor(beam_at.y + 0.5), 0.0, size.y - 1.0);
    float off = beam_at.y - line;
    float x0 = floor(beam_at.x);
    float t = beam_at.x - x0;
    t = t * t * (3.0 - 2.0 * t);
    vec3 colour = texture2D(picture, vec2(x0 + 0.5 + t, line + 0.5) / size).rgb;
    vec3 beam = colour * colour;  // the monitor's gamma, near enough 2
    vec3 sigma = 0.20 + 0.05 * beam;  // the beam swells when bright: the gap narrows
    vec3 scan = exp2(-0.7213475 * off * off / (sigma * sigma));  // exp(-off^2 / (2 sigma^2))
    float phase = mod(gl_FragCoord.x, 3.0);
    vec3 stripe = vec3(step(phase, 1.0), step(1.0, phase) * step(phase, 2.0), step(2.0, phase));
    vec3 grille = grille_other + (1.0 - grille_other) * stripe;
    vec3 glowing = texture2D(glow, q).rgb;  // blocks' light, spread by the linear filter
    return sqrt((beam * scan * grille + glowing * glow_share) * shape);
}
#endif

void main() {
    // Where this pixel is across the picture, from the window pixel itself: a
    // part drawn on its own comes out as the whole would.
    vec2 uv = vec2(gl_FragCoord.x - place.x, place.y - gl_FragCoord.y) * place.zw;
#if defined(CRT)
    vec3 colour = tube(uv);
#elif defined(SHARP)
    // Sample the texel's centre except within half a pre-scaled block of its
    // edge, where the linear filter blends towards the neighbour.
    vec2 texel = uv * size;
    vec2 base = floor(texel);
    vec2 from_centre = texel - base - 0.5;
    vec2 flat_part = 0.5 - 0.5 / prescale;
    vec2 at = base + 0.5 + (from_centre - clamp(from_centre, -flat_part, flat_part)) * prescale;
    vec3 colour = texture2D(picture, at / size).rgb;
#else
    vec3 colour = texture2D(picture, uv).rgb;
#endif
#ifdef OVERLAY
    vec4 over = texture2D(overlay, uv).bgra;
    colour = mix(colour, over.rgb, over.a);
#endif
    gl_FragColor = vec4(colour, 1.0);
}
)";

GLuint compile(GLenum kind, const char* prelude, const char* source, std::string* log) {
    GLuint shader = gl.glCreateShader(kind);
    const char* parts[] = {prelude, source};
    gl.glShaderSource(shader, 2, parts, nullptr);
    gl.glCompileShader(shader);
    GLint ok = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char text[2048] = "";
    gl.glGetShaderInfoLog(shader, sizeof text, nullptr, text);
    *log = std::string(kind == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + text;
    gl.glDeleteShader(shader);
    return 0;
}

}  // namespace

bool gl_picture_program(Look look, Scaling scaling, bool overlay, bool es, PictureProgram* out, std::string* log) {
    char prelude[256];
    std::snprintf(prelude, sizeof prelude, "%s#define %s\n%s%s",
                  es ? "#version 100\nprecision highp float;\n" : "#version 120\n",
                  look != Look::sharp           ? "CRT"
                  : scaling != Scaling::smooth  ? "SHARP"  // integer too: its rows whole, its columns sharp
                                                : "SMOOTH",
                  look == Look::crt_curved ? "#define CURVED\n" : "", overlay ? "#define OVERLAY\n" : "");
    GLuint vertex = compile(GL_VERTEX_SHADER, es ? "#version 100\n" : "#version 120\n", vertex_source, log);
    if (!vertex) return false;
    GLuint fragment = compile(GL_FRAGMENT_SHADER, prelude, fragment_source, log);
    if (!fragment) {
        gl.glDeleteShader(vertex);
        return false;
    }
    GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, vertex);
    gl.glAttachShader(program, fragment);
    gl.glBindAttribLocation(program, gl_corner_attribute, "corner");
    gl.glLinkProgram(program);
    gl.glDeleteShader(vertex);  // kept alive by the program
    gl.glDeleteShader(fragment);
    GLint ok = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char text[2048] = "";
        gl.glGetProgramInfoLog(program, sizeof text, nullptr, text);
        *log = std::string("linking: ") + text;
        gl.glDeleteProgram(program);
        return false;
    }
    out->program = program;
    out->rect = gl.glGetUniformLocation(program, "rect");
    out->prescale = gl.glGetUniformLocation(program, "prescale");
    out->picture = gl.glGetUniformLocation(program, "picture");
    out->overlay = gl.glGetUniformLocation(program, "overlay");
    out->glow = gl.glGetUniformLocation(program, "glow");
    out->place = gl.glGetUniformLocation(program, "place");
    return true;
}
