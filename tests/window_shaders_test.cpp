// SPDX-License-Identifier: MIT
// The window's shaders compile and link for every look, scaling and overlay, in
// both shading languages, on an OpenGL context without a display (SDL's
// offscreen driver on Mesa's EGL). Skipped where no such context can be made.
#include <gtest/gtest.h>

#include <SDL.h>

#include "presenters/window/window_gl.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

TEST(WindowShaders, EveryProgramCompiles) {
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's EGL and GL drivers keep a few allocations for the process's life and
    // are unloaded before the leak check can name them: what they allocate here is
    // theirs, not the window's.
    __lsan::ScopedDisabler driver_allocations;
#endif
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no offscreen video: " << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("shaders", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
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
                    PictureProgram program{};
                    std::string log;
                    EXPECT_TRUE(gl_picture_program(look, scaling, overlay, es, &program, &log))
                        << (es ? "GLSL ES 1.00" : "GLSL 1.20") << ", look " << static_cast<int>(look) << ", scaling "
                        << static_cast<int>(scaling) << (overlay ? ", overlay" : "") << ": " << log;
                    EXPECT_GE(program.picture, 0);
                    if (program.program) gl.glDeleteProgram(program.program);
                }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
