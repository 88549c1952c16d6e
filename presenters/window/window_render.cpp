// SPDX-License-Identifier: MIT
#include "presenters/window/window_render.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "presenters/window/window_damage.h"
#include "presenters/window/window_gl.h"
#include "presenters/window/window_x11_copy.h"

// One textured quad per changed part of the window. The picture lives on the
// GPU as a 320x200 texture of its displayed colours; only the rows that changed
// are uploaded, and only the pixels that changed (widened by as far as the
// filter or the tube's beam carries a pixel) are shaded again. On X11 with
// GLX_MESA_copy_sub_buffer (Mesa, also its software rasteriser) the back buffer
// keeps the whole picture and only the changed bands are copied to the window;
// elsewhere a changed frame is drawn whole and swapped.
//
//   picture 320 x 200 ── changed pixels, widened ── rectangles (window_damage.h)
//        │                                              │
//        └── texture rows y0..y1 ──> fragment shader <──┘ quads in window pixels

namespace {

constexpr int max_quads = 4096;  // more rectangles than this: the picture is drawn whole
constexpr int present_bands = 8;  // copies to the window per frame, at most: one per band of rows
constexpr float curvature = crt_curvature;

struct Render {
    RenderOptions options;
    SDL_Window* window;
    SDL_GLContext context;
    bool es;                      // OpenGL ES 2.0, not desktop GL 2.1
    PictureProgram programs[2];   // without and with the overlay; 0 until needed
    GLuint picture_texture, overlay_texture;
    bool visible;                 // shown: after the first picture
    bool fullscreen;
    bool layout_stale;            // the window's size changed: everything is drawn again
    bool exposed;                 // part of the window was uncovered: copied again
    bool drawn_once;              // the back buffer holds a whole picture
    int swaps_due;                // whole frames still to swap: the GL driver resizes its back buffer at a swap
    int drawable_w, drawable_h;   // window pixels
    PictureRect dest;             // where the picture goes
    Prescale prescale;
    uint8_t shown[picture_height][picture_width];  // the picture on the window now
    Rgb shown_colours[4];
    bool overlay_on;              // the window shows an overlay
    uint32_t texels[picture_height][picture_width];  // the picture's colours as R, G, B, A bytes
    Damage changed, widened;
    DamageRect rects[max_quads];
    float quads[max_quads * 12];  // two triangles per quad, corners 0..1 across the picture
    bool copy_sub_buffer;         // the back buffer is kept and parts of it copied (window_x11_copy.h); else whole frames swapped
    RenderStats stats;
    bool verify;                  // VORLAN_WINDOW_VERIFY: check the changed parts against the whole, now and then
};

Render r;
uint32_t overlay_on_window[overlay_height][overlay_width];  // what the overlay texture shows; all 0: no overlay

int on_window_event(void*, SDL_Event* event) {
    if (event->type == SDL_WINDOWEVENT && r.window && event->window.windowID == SDL_GetWindowID(r.window)) {
        switch (event->window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED: r.layout_stale = true; break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED: r.exposed = true; break;
            default: break;
        }
    }
    return 1;
}

uint32_t texel_of(const Rgb& c) { return 0xFF000000u | uint32_t{c.b} << 16 | uint32_t{c.g} << 8 | c.r; }

void update_layout() {
    r.layout_stale = false;
    if (!r.copy_sub_buffer || !x11_copy_window_size(&r.drawable_w, &r.drawable_h))
        SDL_GL_GetDrawableSize(r.window, &r.drawable_w, &r.drawable_h);
    r.dest = layout_picture(r.options.scaling, r.drawable_w, r.drawable_h);
    r.prescale = picture_prescale(r.dest, 0, 0);
    r.stats.window_pixels = int64_t{r.dest.w} * r.dest.h;
}

// Marks the pixels that differ from the picture on the window and takes their
// colours over; the rows that changed come back in y0..y1 (y1 < y0: none).
void take_picture(const uint8_t* pixels, const uint32_t palette[4], bool all, int* y0, int* y1) {
    *y0 = picture_height;
    *y1 = -1;
    damage_clear(r.changed);
    for (int y = 0; y < picture_height; ++y) {
        const uint8_t* from = pixels + y * picture_width;
        if (!all && std::memcmp(from, r.shown[y], picture_width) == 0) continue;
        for (int x = 0; x < picture_width; ++x) {
            if (!all && from[x] == r.shown[y][x]) continue;
            damage_mark(r.changed, x, y);
            r.texels[y][x] = palette[from[x] & 3];
        }
        std::memcpy(r.shown[y], from, picture_width);
        if (*y0 > y) *y0 = y;
        *y1 = y;
    }
}

// The texture keeps what overlay_on_window holds, these rows included.
void upload_overlay_rows(int y0, int y1) {
    gl.glActiveTexture(GL_TEXTURE1);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, overlay_width, y1 - y0 + 1, GL_RGBA, GL_UNSIGNED_BYTE, overlay_on_window[y0]);
    gl.glActiveTexture(GL_TEXTURE0);
}

// The overlay's pixels that differ from the one on the window (null: none,
// all transparent) are marked on the picture's grid, where each covers a
// quarter of a pixel, and the texture takes the rows that changed. False when
// nothing changed.
bool take_overlay(const uint32_t* overlay) {
    int y0 = overlay_height, y1 = -1;
    for (int y = 0; y < overlay_height; ++y) {
        uint32_t* kept = overlay_on_window[y];
        const uint32_t* row = overlay ? overlay + y * overlay_width : nullptr;
        bool same = true;
        for (int x = 0; x < overlay_width; ++x) {
            const uint32_t now = row ? row[x] : 0;
            if (now == kept[x]) continue;
            damage_mark(r.changed, x / 2, y / 2);
            kept[x] = now;
            same = false;
        }
        if (same) continue;
        if (y0 > y) y0 = y;
        y1 = y;
    }
    if (y1 >= y0) upload_overlay_rows(y0, y1);
    return y1 >= y0;
}

struct Span {
    int from, to;  // window pixels, [from, to)
};

// Picture columns (or lines) [a, b) of `size` as -1..1 across the picture.
float across(int a, int size) { return static_cast<float>(a) / static_cast<float>(size) * 2 - 1; }

struct Range {
    float lo, hi;  // -1..1 across the picture
};
float farthest_squared(Range r) { return std::fmax(r.lo * r.lo, r.hi * r.hi); }
float nearest_squared(Range r) { return r.lo <= 0 && r.hi >= 0 ? 0 : std::fmin(r.lo * r.lo, r.hi * r.hi); }

// crt-curved: the face shows at window point w the picture's point w (1 + curvature
// |w|^2). The window points showing picture points in `along` (this axis) x `other`
// lie within the range returned. Moving out along the axis, the bend only grows,
// so an end on the centre's side is reached at most as far in as that end bent
// by the most the other axis gives it; the outer end, at most the end bent by
// the least a window point of the rectangle can have.
Range curved_range(Range along, Range other, float least_bend) {
    const float other_far = farthest_squared(other);
    const float lo = along.lo >= 0 ? along.lo / (1 + curvature * (along.lo * along.lo + other_far)) : along.lo / least_bend;
    const float hi = along.hi <= 0 ? along.hi / (1 + curvature * (along.hi * along.hi + other_far)) : along.hi / least_bend;
    return {lo, hi};
}

// The window pixels that show the part `n` of the picture on an axis `dest_at` + `dest_size`.
Span window_span(Range n, int dest_at, int dest_size) {
    int from = dest_at + static_cast<int>(std::floor((n.lo + 1) / 2 * static_cast<float>(dest_size)));
    int to = dest_at + static_cast<int>(std::ceil((n.hi + 1) / 2 * static_cast<float>(dest_size)));
    if (from < dest_at) from = dest_at;
    if (to > dest_at + dest_size) to = dest_at + dest_size;
    return {from, to};
}

struct Box {
    int x0, y0, x1, y1;  // window pixels, y down
};

void extend(Box& box, int x0, int y0, int x1, int y1) {
    if (x0 < box.x0) box.x0 = x0;
    if (y0 < box.y0) box.y0 = y0;
    if (x1 > box.x1) box.x1 = x1;
    if (y1 > box.y1) box.y1 = y1;
}

// One quad, and its part of each band of window rows to copy.
int add_quad(int count, Span xs, Span ys, Box bands[present_bands]) {
    if (xs.from >= xs.to || ys.from >= ys.to) return count;
    const float u0 = static_cast<float>(xs.from - r.dest.x) / static_cast<float>(r.dest.w);
    const float u1 = static_cast<float>(xs.to - r.dest.x) / static_cast<float>(r.dest.w);
    const float v0 = static_cast<float>(ys.from - r.dest.y) / static_cast<float>(r.dest.h);
    const float v1 = static_cast<float>(ys.to - r.dest.y) / static_cast<float>(r.dest.h);
    const float corners[12] = {u0, v0, u1, v0, u0, v1, u1, v0, u1, v1, u0, v1};
    std::memcpy(r.quads + count * 12, corners, sizeof corners);
    for (int b = 0; b < present_bands; ++b) {
        const int top = r.drawable_h * b / present_bands, bottom = r.drawable_h * (b + 1) / present_bands;
        const int y0 = ys.from > top ? ys.from : top, y1 = ys.to < bottom ? ys.to : bottom;
        if (y0 < y1) extend(bands[b], xs.from, y0, xs.to, y1);
    }
    r.stats.shaded_pixels += static_cast<double>(xs.to - xs.from) * (ys.to - ys.from);
    return count + 1;
}

// The changed pixels as quads, widened by the filter's neighbour (the sharp
// look) or the beam's (the tube mixes a pixel with the next in its line, and
// takes no other line); -1 when there are too many to be worth it.
int changed_quads(Box bands[present_bands]) {
    damage_widen(r.changed, 1, r.widened);
    const int rects = damage_rects(r.widened, r.rects, max_quads);
    if (rects < 0) return -1;
    int count = 0;
    for (int i = 0; i < rects; ++i) {
        const DamageRect& d = r.rects[i];
        Range x{across(d.x0, picture_width), across(d.x1, picture_width)};
        Range y{across(d.y0, picture_height), across(d.y1, picture_height)};
        if (r.options.look != Look::sharp) {  // the tube's face: the picture inside its overscan
            x = {x.lo * crt_picture_share, x.hi * crt_picture_share};
            y = {y.lo * crt_picture_share, y.hi * crt_picture_share};
        }
        if (r.options.look == Look::crt_curved) {
            // A window point is nearer the centre than the picture point it shows,
            // by at most the bend at the rectangle's farthest corner.
            const float most = 1 + curvature * (farthest_squared(x) + farthest_squared(y));
            const float least = 1 + curvature * (nearest_squared(x) + nearest_squared(y)) / (most * most);
            const Range cx = curved_range(x, y, least);
            y = curved_range(y, x, least);
            x = cx;
        }
        const Span xs = window_span(x, r.dest.x, r.dest.w);
        const Span ys = window_span(y, r.dest.y, r.dest.h);
        count = add_quad(count, xs, ys, bands);
    }
    return count;
}

bool program_for(bool overlay, PictureProgram** out) {
    PictureProgram& p = r.programs[overlay ? 1 : 0];
    if (!p.program) {
        std::string log;
        if (!gl_picture_program(r.options.look, r.options.scaling, overlay, r.es, &p, &log)) {
            std::fprintf(stderr, "%s: the window's shader failed: %s\n", r.options.title, log.c_str());
            return false;
        }
        gl.glUseProgram(p.program);
        gl.glUniform1i(p.picture, 0);
        gl.glUniform1i(p.overlay, 1);
    }
    *out = &p;
    return true;
}

// The border around the picture: the background colour, or around the tube its dark case.
void clear_border(const Rgb& colour) {
    gl.glClearColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, 1.0f);
    gl.glEnable(GL_SCISSOR_TEST);
    const PictureRect& d = r.dest;
    const Box strips[4] = {{0, 0, r.drawable_w, d.y},
                           {0, d.y + d.h, r.drawable_w, r.drawable_h},
                           {0, d.y, d.x, d.y + d.h},
                           {d.x + d.w, d.y, r.drawable_w, d.y + d.h}};
    for (const Box& s : strips) {
        if (s.x1 <= s.x0 || s.y1 <= s.y0) continue;
        gl.glScissor(s.x0, r.drawable_h - s.y1, s.x1 - s.x0, s.y1 - s.y0);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    gl.glDisable(GL_SCISSOR_TEST);
}

void present(const Box bands[], int count) {
    if (!r.copy_sub_buffer || r.swaps_due > 0) {
        SDL_GL_SwapWindow(r.window);
        if (r.swaps_due > 0) --r.swaps_due;
        return;
    }
    // Each copy waits for the X server: neighbouring bands go as one copy unless
    // that would copy much more than the two do.
    auto area = [](const Box& b) { return b.x1 > b.x0 && b.y1 > b.y0 ? int64_t{b.x1 - b.x0} * (b.y1 - b.y0) : 0; };
    auto copy = [](const Box& b) { x11_copy_rect(b.x0, b.y0, b.x1, b.y1, r.drawable_h); };
    Box pending{r.drawable_w, r.drawable_h, 0, 0};
    int64_t pending_area = 0;
    for (int b = 0; b < count; ++b) {
        if (area(bands[b]) == 0) continue;
        Box merged = pending;
        extend(merged, bands[b].x0, bands[b].y0, bands[b].x1, bands[b].y1);
        if (pending_area == 0 || area(merged) <= (pending_area + area(bands[b])) * 3 / 2 + 65536) {
            pending = merged;
            pending_area += area(bands[b]);
            continue;
        }
        copy(pending);
        pending = bands[b];
        pending_area = area(bands[b]);
    }
    copy(pending);
}

// VORLAN_WINDOW_VERIFY: what was drawn in parts read back and compared with
// the same picture drawn whole; every pixel that differs is counted.
void verify_parts(int whole_quad_at) {
    static std::vector<uint8_t> parts, whole;  // a check for the benches, not for showing
    const size_t bytes = size_t{4} * static_cast<size_t>(r.dest.w) * static_cast<size_t>(r.dest.h);
    parts.resize(bytes);
    whole.resize(bytes);
    const int y = r.drawable_h - r.dest.y - r.dest.h;
    gl.glReadPixels(r.dest.x, y, r.dest.w, r.dest.h, GL_RGBA, GL_UNSIGNED_BYTE, parts.data());
    gl.glDrawArrays(GL_TRIANGLES, whole_quad_at * 6, 6);
    gl.glReadPixels(r.dest.x, y, r.dest.w, r.dest.h, GL_RGBA, GL_UNSIGNED_BYTE, whole.data());
    ++r.stats.verified;
    for (size_t i = 0; i < bytes; i += 4)
        if (std::memcmp(&parts[i], &whole[i], 3) != 0) ++r.stats.verify_differing;
}

void present_whole() {
    const Box whole{0, 0, r.drawable_w, r.drawable_h};
    present(&whole, 1);
}

void show_window() {
    SDL_ShowWindow(r.window);
    r.visible = true;
}

GLuint make_texture(int w, int h, GLint filter) {
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return texture;
}

bool fail(std::string* error, const std::string& what) {
    *error = what;
    render_close();
    return false;
}

// The window's size: --scale N, or the largest whole multiple that fits the
// display's usable area with the window's frame; a --scale too large is reduced.
int window_scale(const RenderOptions& options) {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        SDL_DisplayMode desktop{};
        if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return options.scale > 0 ? options.scale : 2;
        usable.w = desktop.w;
        usable.h = desktop.h;
    }
    const int fits = fitting_window_scale(usable.w, usable.h, decoration_allowance_w, decoration_allowance_h);
    if (options.scale <= 0) return fits;
    if (options.scale > fits) {
        std::fprintf(stderr, "%s: --scale %d (%dx%d) does not fit the %dx%d screen; using %d\n", options.title,
                     options.scale, options.scale * picture_logical_width, options.scale * picture_logical_height,
                     usable.w, usable.h, fits);
        return fits;
    }
    return options.scale;
}

}  // namespace

bool render_open(const RenderOptions& options, std::string* error) {
    r = Render{};
    r.options = options;
    const int scale = window_scale(options);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    r.fullscreen = options.fullscreen;
    r.window = SDL_CreateWindow(options.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                scale * picture_logical_width, scale * picture_logical_height, flags);
    if (!r.window) return fail(error, std::string("cannot open a window (") + SDL_GetError() + ")");
    SDL_SetWindowMinimumSize(r.window, picture_logical_width, picture_logical_height);
    r.context = SDL_GL_CreateContext(r.window);
    if (!r.context) {  // no desktop GL 2.1: OpenGL ES 2.0 runs the same shaders
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        r.context = SDL_GL_CreateContext(r.window);
        r.es = true;
    }
    if (!r.context) return fail(error, std::string("cannot draw in the window: no OpenGL (") + SDL_GetError() + ")");
    SDL_GL_MakeCurrent(r.window, r.context);
    SDL_GL_SetSwapInterval(0);  // presenting must not hold up the pacing
    std::string missing;
    if (!gl_load(&missing)) return fail(error, "cannot draw in the window: OpenGL has no " + missing);
    PictureProgram* program = nullptr;
    if (!program_for(false, &program)) return fail(error, "cannot draw in the window: its shader does not compile");
    gl.glActiveTexture(GL_TEXTURE1);
    r.overlay_texture = make_texture(overlay_width, overlay_height, GL_NEAREST);
    upload_overlay_rows(0, overlay_height - 1);  // transparent, as overlay_on_window
    gl.glActiveTexture(GL_TEXTURE0);
    // The tube reads texel centres only: the cheaper nearest fetch.
    r.picture_texture = make_texture(picture_width, picture_height, options.look != Look::sharp ? GL_NEAREST : GL_LINEAR);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glEnableVertexAttribArray(gl_corner_attribute);
    gl.glVertexAttribPointer(gl_corner_attribute, 2, GL_FLOAT, GL_FALSE, 0, r.quads);
    if (gl.glGetError() != GL_NO_ERROR) return fail(error, "cannot draw in the window: OpenGL refused the textures");
    if (!std::getenv("VORLAN_WINDOW_SWAP")) r.copy_sub_buffer = x11_copy_open(r.window);  // the variable: measure whole frames
    r.verify = std::getenv("VORLAN_WINDOW_VERIFY") != nullptr;
    if (options.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    SDL_AddEventWatch(on_window_event, nullptr);
    r.layout_stale = true;
    return true;
}

void render_frame(const uint8_t* pixels, const Rgb colours[4], const uint32_t* overlay, bool overlay_changed) {
    ++r.stats.frames;
    if (!r.context) return;
    if (!r.visible && !r.copy_sub_buffer) show_window();  // a swap before the window is mapped would be lost
    bool all = !r.drawn_once || !r.copy_sub_buffer;  // without a kept back buffer every drawing is whole
    if (r.copy_sub_buffer) {
        // A look at the X window's size waits for the server: only when SDL's size
        // moved away from ours, and once a second in case the server moved alone.
        int sdl_w = 0, sdl_h = 0, x_w = 0, x_h = 0;
        SDL_GL_GetDrawableSize(r.window, &sdl_w, &sdl_h);
        if ((sdl_w != r.drawable_w || sdl_h != r.drawable_h || r.stats.frames % 60 == 0) &&
            x11_copy_window_size(&x_w, &x_h) && (x_w != r.drawable_w || x_h != r.drawable_h))
            r.layout_stale = true;
        if (x11_copy_refused()) r.layout_stale = true;
    }
    if (r.layout_stale) {
        update_layout();
        r.swaps_due = 2;  // the first swap makes the driver look at the new size, the second shows it drawn
    }
    if (r.swaps_due > 0) all = true;
    const bool recoloured = std::memcmp(colours, r.shown_colours, sizeof r.shown_colours) != 0;
    std::memcpy(r.shown_colours, colours, sizeof r.shown_colours);
    const bool overlay_moved = (overlay != nullptr) != r.overlay_on || (overlay && overlay_changed);
    r.overlay_on = overlay != nullptr;

    uint32_t palette[4];
    for (int i = 0; i < 4; ++i) palette[i] = texel_of(colours[i]);
    int y0 = 0, y1 = -1;
    take_picture(pixels, palette, !r.drawn_once || recoloured, &y0, &y1);
    const bool picture_changed = y1 >= y0;
    // The overlay lies flat over the picture: what changed of it is drawn again
    // with the picture's changes. Over the tube's face the changes would have
    // to follow its overscan and bend: the whole is drawn.
    const bool overlay_changed_parts = overlay_moved && take_overlay(overlay);
    bool whole = all || recoloured || (overlay_changed_parts && r.options.look != Look::sharp);
    if (!whole && !picture_changed && !overlay_changed_parts) {
        if (r.exposed) {  // the back buffer still holds the picture: copy it again
            r.exposed = false;
            present_whole();
        }
        return;
    }
    if (picture_changed)
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, picture_width, y1 - y0 + 1, GL_RGBA, GL_UNSIGNED_BYTE, r.texels[y0]);

    PictureProgram* program = nullptr;
    if (!program_for(overlay != nullptr, &program)) return;
    gl.glUseProgram(program->program);
    gl.glViewport(0, 0, r.drawable_w, r.drawable_h);
    const float w = static_cast<float>(r.drawable_w), h = static_cast<float>(r.drawable_h);
    gl.glUniform4f(program->rect, static_cast<float>(r.dest.x) / w * 2 - 1, 1 - static_cast<float>(r.dest.y) / h * 2,
                   static_cast<float>(r.dest.x + r.dest.w) / w * 2 - 1,
                   1 - static_cast<float>(r.dest.y + r.dest.h) / h * 2);
    gl.glUniform2f(program->prescale, static_cast<float>(r.prescale.x), static_cast<float>(r.prescale.y));
    gl.glUniform3f(program->border, colours[0].r / 255.0f, colours[0].g / 255.0f, colours[0].b / 255.0f);
    gl.glUniform2f(program->face, static_cast<float>(r.dest.w), static_cast<float>(r.dest.h));
    gl.glUniform4f(program->place, static_cast<float>(r.dest.x), static_cast<float>(r.drawable_h - r.dest.y),
                   1.0f / static_cast<float>(r.dest.w), 1.0f / static_cast<float>(r.dest.h));
    Box bands[present_bands];
    for (Box& b : bands) b = {r.drawable_w, r.drawable_h, 0, 0};
    int quads = whole ? -1 : changed_quads(bands);
    if (quads < 0) {
        whole = true;
        clear_border(r.options.look == Look::sharp ? colours[0] : Rgb{0, 0, 0});
        quads = add_quad(0, {r.dest.x, r.dest.x + r.dest.w}, {r.dest.y, r.dest.y + r.dest.h}, bands);
    }
    gl.glDrawArrays(GL_TRIANGLES, 0, quads * 6);
    if (r.verify && !whole && r.stats.drawn % 16 == 0 && quads < max_quads) {
        Box unused[present_bands];
        add_quad(quads, {r.dest.x, r.dest.x + r.dest.w}, {r.dest.y, r.dest.y + r.dest.h}, unused);
        verify_parts(quads);
    }
    if (!r.visible) show_window();  // the picture is ready in the back buffer: the window appears with it
    if (whole || r.exposed) present_whole();
    else present(bands, present_bands);
    r.exposed = false;
    r.drawn_once = true;
    ++r.stats.drawn;
}

void render_toggle_fullscreen() {
    if (!r.window) return;
    r.fullscreen = !r.fullscreen;
    SDL_SetWindowFullscreen(r.window, r.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(r.fullscreen ? SDL_DISABLE : SDL_ENABLE);
    r.layout_stale = true;
}

SDL_Window* render_window() { return r.window; }

RenderStats render_stats() { return r.stats; }

void render_count_late() { ++r.stats.late; }

void render_close() {
    std::memset(overlay_on_window, 0, sizeof overlay_on_window);
    if (std::getenv("VORLAN_WINDOW_STATS") && r.stats.frames > 0) {
        const double area = r.stats.window_pixels > 0 && r.stats.drawn > 0
                                ? 100 * r.stats.shaded_pixels / static_cast<double>(r.stats.drawn) /
                                      static_cast<double>(r.stats.window_pixels)
                                : 0;
        std::fprintf(stderr, "%s: window %dx%d: %lld frames, %lld drawn, %lld late; %.1f %% of the picture shaded per drawing",
                     r.options.title, r.drawable_w, r.drawable_h, static_cast<long long>(r.stats.frames),
                     static_cast<long long>(r.stats.drawn), static_cast<long long>(r.stats.late), area);
        if (r.verify)
            std::fprintf(stderr, "; %lld drawings checked, %lld pixels unlike the whole", static_cast<long long>(r.stats.verified),
                         static_cast<long long>(r.stats.verify_differing));
        std::fputc('\n', stderr);
    }
    SDL_DelEventWatch(on_window_event, nullptr);
    x11_copy_close();
    if (r.context) {
        for (PictureProgram& p : r.programs)
            if (p.program) gl.glDeleteProgram(p.program);
        for (GLuint texture : {r.picture_texture, r.overlay_texture})
            if (texture) gl.glDeleteTextures(1, &texture);
        SDL_GL_DeleteContext(r.context);
    }
    if (r.window) SDL_DestroyWindow(r.window);
    r = Render{};
}
