// SPDX-License-Identifier: MIT
#include "presenters/window/window_gl.h"

#include <SDL.h>

#include <cstdio>
#include <initializer_list>

// The one table of GL entry points. The functions below call through it, so gl_load must have
// succeeded first.
Gl gl;

// The function list expands the macro once per name, giving each pointer its type from the table's
// own member. It stops at the first name not found and reports it in `missing`; the entries after
// that one are not looked up.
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

// One pass: the picture scaled (SHARP, SMOOTH) or seen through the tube (CRT,
// CURVED: crt_tube, presenters/crt_look.cpp), then the overlay over it
// (OVERLAY), flat and sharp. The picture texture holds the displayed colours;
// the overlay arrives as ARGB bytes, so its red and blue are swapped back here.
// The tube's text goes between the declarations and main.
const char* const fragment_declarations = R"(
uniform sampler2D picture;
uniform sampler2D overlay;
uniform vec2 prescale;
uniform vec3 border;  // the tube's overscan
uniform vec2 face;    // the tube's face, window pixels
uniform vec4 place;  // the rectangle's top left corner in window pixels (y up) and 1 / its size
const vec2 size = vec2(320.0, 200.0);
)";

// The body shared by all variants; the defines of the prelude choose its branches. Window y runs
// up and picture y down, hence place.y minus the fragment's y. In SHARP with a prescale of 4,
// flat_part is 0.375: a point 0.2 from the texel's centre samples the centre itself, one 0.45 away
// samples 0.075 * 4 = 0.3 from it, and one at the edge, 0.5 away, samples exactly halfway, so
// neighbouring texels meet without a jump.
const char* const fragment_main = R"(
void main() {
    // Where this pixel is across the picture, from the window pixel itself: a
    // part drawn on its own comes out as the whole would.
    vec2 uv = vec2(gl_FragCoord.x - place.x, place.y - gl_FragCoord.y) * place.zw;
#if defined(CRT)
#ifdef CURVED
    vec3 colour = crt_tube(vec2(gl_FragCoord.x - place.x, place.y - gl_FragCoord.y), face, crt_curvature);
#else
    vec3 colour = crt_tube(vec2(gl_FragCoord.x - place.x, place.y - gl_FragCoord.y), face, 0.0);
#endif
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

// Compiles the parts as one source, joined in order; the null length array means that each part
// ends at its zero byte. On failure it returns 0, which is never a valid shader name, with the
// stage and the driver's message in `log`.
GLuint compile(GLenum kind, std::initializer_list<const char*> parts, std::string* log) {
    GLuint shader = gl.glCreateShader(kind);
    gl.glShaderSource(shader, static_cast<GLsizei>(parts.size()), parts.begin(), nullptr);
    gl.glCompileShader(shader);
    GLint ok = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    // Starts as an empty string, so the log stays readable even if the driver writes nothing.
    char text[2048] = "";
    gl.glGetShaderInfoLog(shader, sizeof text, nullptr, text);
    *log = std::string(kind == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + text;
    gl.glDeleteShader(shader);
    return 0;
}

}  // namespace

// Builds one variant of the picture program. A tube look takes precedence over the scaling, which
// then plays no part in the shader. `out` is written only after a successful link, so a failure
// leaves the caller's program as it was.
bool gl_picture_program(Look look, Scaling scaling, bool overlay, bool es, PictureProgram* out, std::string* log) {
    char prelude[256];
    // The version line has to come before everything else in the source, so the prelude is the
    // first part. ES also needs the precision line, since its fragment shaders have no default for
    // floats. Look::crt_curved with an overlay on desktop GL gives version 120, then CRT, CURVED
    // and OVERLAY.
    std::snprintf(prelude, sizeof prelude, "%s#define %s\n%s%s",
                  es ? "#version 100\nprecision highp float;\n" : "#version 120\n",
                  look != Look::sharp           ? "CRT"
                  : scaling != Scaling::smooth  ? "SHARP"  // integer too: its rows whole, its columns sharp
                                                : "SMOOTH",
                  look == Look::crt_curved ? "#define CURVED\n" : "", overlay ? "#define OVERLAY\n" : "");
    GLuint vertex = compile(GL_VERTEX_SHADER, {es ? "#version 100\n" : "#version 120\n", vertex_source}, log);
    if (!vertex) return false;
    GLuint fragment = compile(GL_FRAGMENT_SHADER,
                              {prelude, fragment_declarations, look != Look::sharp ? crt_tube_glsl() : "", fragment_main}, log);
    if (!fragment) {
        // No program owns the vertex shader yet, so it must be deleted here.
        gl.glDeleteShader(vertex);
        return false;
    }
    GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, vertex);
    gl.glAttachShader(program, fragment);
    // A binding takes effect at the next link, so it must come before glLinkProgram. The fixed
    // index lets the same vertex setup serve every variant.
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
    // A uniform that the variant does not use, such as `overlay` without OVERLAY, gets location
    // -1, and GL silently ignores values set there. Callers can therefore set them all without
    // knowing the variant.
    out->rect = gl.glGetUniformLocation(program, "rect");
    out->prescale = gl.glGetUniformLocation(program, "prescale");
    out->picture = gl.glGetUniformLocation(program, "picture");
    out->overlay = gl.glGetUniformLocation(program, "overlay");
    out->border = gl.glGetUniformLocation(program, "border");
    out->face = gl.glGetUniformLocation(program, "face");
    out->place = gl.glGetUniformLocation(program, "place");
    return true;
}
