// SPDX-License-Identifier: MIT
// The window's shaders compile and link for every look, scaling and overlay, in
// both shading languages, and its tube draws what the reference does, on an
// OpenGL context without a display (SDL's offscreen driver on Mesa's EGL).
// Skipped where no such context can be made.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "presenters/crt_look.h"
#include "presenters/window/window_gl.h"
#include "state/constants.h"
#include "show/run.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// One context serves all 36 programs: two shading languages, three looks, three scalings, overlay
// off and on. Failures inside the loops are EXPECTs, so one bad combination is reported and the
// rest are still tried.
TEST(WindowShaders, EveryProgramCompiles) {
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's EGL and GL drivers keep a few allocations for the process's life and
    // are unloaded before the leak check can name them: what they allocate here is
    // theirs, not the window's.
    __lsan::ScopedDisabler driver_allocations;
#endif
    // SDL picks its video driver while the subsystem starts, so the hint has to be set before
    // that.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no offscreen video: " << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("shaders", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    // A window that could not be made leaves the context null too, so this one check covers both;
    // only what exists is destroyed before skipping.
    if (!context) {
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        GTEST_SKIP() << "no OpenGL context without a display: " << SDL_GetError();
    }
    std::string missing;
    ASSERT_TRUE(gl_load(&missing)) << missing;
    for (bool es : {false, true})
        for (Look look : {Look::sharp, Look::crt, Look::crt_curved})
            for (Scaling scaling : {Scaling::sharp, Scaling::integer, Scaling::smooth})
                for (bool overlay : {false, true}) {
                    // Zeroed first, so that a program never made reads as 0 and the delete below
                    // passes over it.
                    PictureProgram program{};
                    std::string log;
                    EXPECT_TRUE(gl_picture_program(look, scaling, overlay, es, &program, &log))
                        << (es ? "GLSL ES 1.00" : "GLSL 1.20") << ", look " << static_cast<int>(look) << ", scaling "
                        << static_cast<int>(scaling) << (overlay ? ", overlay" : "") << ": " << log;
                    // GL gives -1 for a uniform the linked program does not use, so this also
                    // shows that the picture's sampler survived linking.
                    EXPECT_GE(program.picture, 0);
                    if (program.program) gl.glDeleteProgram(program.program);
                }
    // The context goes before its window, and both before the video subsystem they depend on.
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace {

// The last picture of scene `scene` (its colours in `colours`).
std::vector<uint8_t> scene_end_picture(int scene, Rgb colours[4]) {
    // The stretch begins and ends with the same scene, so the run's last frame is that scene's
    // end.
    MachineOptions options;
    options.stretch = {scene, scene};
    Show* show = show_create(vorlan_constants, options);
    std::vector<uint8_t> pixels(screen_width * screen_height);
    while (const Frame* frame = show_next_frame(show)) {
        // Every frame overwrites the one before, so whichever way the loop ends, by the last flag
        // or by a null frame, the final picture is what remains. Both are copies, usable after the
        // show is destroyed.
        std::copy(frame->pixels, frame->pixels + pixels.size(), pixels.begin());
        std::copy(frame->colours, frame->colours + 4, colours);
        if (frame->last) break;
    }
    show_destroy(show);
    return pixels;
}

// Holds the window and context for one scope, so an ASSERT or a skip that leaves the test early
// still releases them. A constructor cannot return failure: callers check that context is not null
// and find the reason in why_not.
struct OffscreenGl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::string why_not;
    OffscreenGl(int w, int h) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            why_not = std::string("no offscreen video: ") + SDL_GetError();
            return;
        }
        window = SDL_CreateWindow("shaders", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        context = window ? SDL_GL_CreateContext(window) : nullptr;
        if (!context) why_not = std::string("no OpenGL context without a display: ") + SDL_GetError();
    }
    ~OffscreenGl() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

}  // namespace

// The window's tube, drawn by the GL driver, against the reference on the CPU:
// every pixel of the face within 3 levels, for S14's and S17's end pictures (text
// to the picture's first and last columns) and a picture of all four colours,
// in crt and crt-curved, at two face sizes.
TEST(WindowShaders, TubeMatchesTheReference) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler driver_allocations;
#endif
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{1280, 960}, Size{640, 480}}) {
        // Each size gets a new window and context, destroyed at the end of its turn, so the GL
        // functions are loaded again and the texture and programs are made again.
        OffscreenGl offscreen(size.w, size.h);
        if (!offscreen.context) GTEST_SKIP() << offscreen.why_not;
        std::string missing;
        ASSERT_TRUE(gl_load(&missing)) << missing;
        int drawable_w = 0, drawable_h = 0;
        SDL_GL_GetDrawableSize(offscreen.window, &drawable_w, &drawable_h);
        // The viewport, the read-back and the reference all count in size.w by size.h pixels; a
        // drawable scaled differently from its window would make the comparison meaningless.
        ASSERT_EQ(drawable_w, size.w);
        ASSERT_EQ(drawable_h, size.h);
        struct Picture {
            const char* name;
            std::vector<uint8_t> pixels;
            Rgb colours[4];
        };
        std::vector<Picture> pictures(3);
        pictures[0].name = "S14's end";
        pictures[0].pixels = scene_end_picture(14, pictures[0].colours);
        pictures[1].name = "S17's end";
        pictures[1].pixels = scene_end_picture(17, pictures[1].colours);
        pictures[2].name = "four colours";
        pictures[2].pixels.resize(screen_width * screen_height);
        // Neighbouring pixels always differ and each row is shifted from the last: row 0 starts 0,
        // 3, 2, 1 and row 1 starts 1, 0, 3, 2 (i = 320 gives 2241 % 4 = 1).
        for (int i = 0; i < screen_width * screen_height; ++i) pictures[2].pixels[i] = static_cast<uint8_t>((i * 7 + i / 320) % 4);
        const Rgb mixed[4] = {{0, 0, 170}, {85, 255, 255}, {255, 85, 255}, {255, 255, 255}};
        std::copy(std::begin(mixed), std::end(mixed), pictures[2].colours);

        GLuint texture = 0;
        gl.glGenTextures(1, &texture);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        // GL's default minifying filter needs mipmaps, and this texture has only its base level,
        // so it would be incomplete without this.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);  // as the window makes it
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // Two triangles covering the unit square. With no buffer bound GL reads this array at each
        // draw, so it must outlive the glDrawArrays calls below.
        const float corners[12] = {0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1};
        gl.glEnableVertexAttribArray(gl_corner_attribute);
        gl.glVertexAttribPointer(gl_corner_attribute, 2, GL_FLOAT, GL_FALSE, 0, corners);
        gl.glViewport(0, 0, size.w, size.h);
        std::vector<uint32_t> texels(screen_width * screen_height), reference(static_cast<size_t>(size.w) * size.h);
        std::vector<uint8_t> drawn(reference.size() * 4);
        for (Look look : {Look::crt, Look::crt_curved}) {
            PictureProgram program{};
            std::string log;
            ASSERT_TRUE(gl_picture_program(look, Scaling::sharp, false, false, &program, &log)) << log;
            // Uniforms are set on the program in use, so this comes first. They keep their values
            // between draws; only the border changes with the picture.
            gl.glUseProgram(program.program);
            // Texture unit 0, the one made active above when the texture was bound.
            gl.glUniform1i(program.picture, 0);
            gl.glUniform4f(program.rect, -1, 1, 1, -1);
            gl.glUniform4f(program.place, 0, static_cast<float>(size.h), 1.0f / size.w, 1.0f / size.h);
            gl.glUniform2f(program.face, static_cast<float>(size.w), static_cast<float>(size.h));
            for (const Picture& p : pictures) {
                for (int i = 0; i < screen_width * screen_height; ++i) {
                    const Rgb& c = p.colours[p.pixels[i] & 3];
                    // Red in the lowest byte, so that on a little-endian machine the bytes lie in
                    // GL_RGBA order: {85, 255, 255} becomes 0xFFFFFF55.
                    texels[i] = 0xFF000000u | uint32_t{c.b} << 16 | uint32_t{c.g} << 8 | c.r;
                }
                gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, screen_width, screen_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
                // The border takes the picture's colour 0, scaled from 0-255 to GL's 0-1.
                gl.glUniform3f(program.border, p.colours[0].r / 255.0f, p.colours[0].g / 255.0f, p.colours[0].b / 255.0f);
                gl.glDrawArrays(GL_TRIANGLES, 0, 6);
                // Waits for the drawing to finish. Pixels of four bytes always meet the pack
                // alignment of 4, so rows arrive without padding.
                gl.glReadPixels(0, 0, size.w, size.h, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
                crt_look_face(p.pixels.data(), p.colours, look == Look::crt_curved, size.w, size.h, reference.data(), size.w);
                int worst = 0, off = 0, worst_x = 0, worst_y = 0;
                for (int y = 0; y < size.h; ++y)
                    for (int x = 0; x < size.w; ++x) {
                        const uint8_t* d = &drawn[(static_cast<size_t>(size.h - 1 - y) * size.w + x) * 4];  // GL rows go up
                        const uint32_t want = reference[static_cast<size_t>(y) * size.w + x];
                        for (int c = 0; c < 3; ++c) {
                            // The reference has red in bits 16 to 23 and blue lowest, the reverse
                            // of the texels above, so channel c is shifted down by 16, 8 or 0.
                            const int diff = std::abs(int{d[c]} - static_cast<int>((want >> (16 - 8 * c)) & 255));
                            // Counts channels, not pixels: one pixel can add up to three. A
                            // difference of 3 passes, 4 does not.
                            if (diff > 3) ++off;
                            if (diff > worst) worst = diff, worst_x = x, worst_y = y;
                        }
                    }
                EXPECT_EQ(off, 0) << p.name << (look == Look::crt_curved ? ", crt-curved " : ", crt ") << size.w << "x"
                                  << size.h << ": worst " << worst << " levels at " << worst_x << "," << worst_y;
            }
            gl.glDeleteProgram(program.program);
        }
        gl.glDeleteTextures(1, &texture);
    }
}
