// SPDX-License-Identifier: MIT
#pragma once
// The OpenGL calls the window draws with, looked up through SDL once a context
// exists: nothing links libGL, and a machine without it still runs headless.
// GL 2.1 / GLSL 1.20, or OpenGL ES 2.0: what Mesa's software rasteriser runs.
#define GL_GLEXT_PROTOTYPES  // declarations only, for the pointers' types: nothing calls them directly
#include <SDL_opengl.h>

#include <string>

#include "presenters/crt_look.h"
#include "presenters/window/window_damage.h"
#include "presenters/window/window_layout.h"

#define VORLAN_GL_FUNCTIONS(X)                                                         \
    X(glActiveTexture) X(glAttachShader) X(glBindAttribLocation) X(glBindTexture)      \
    X(glClear) X(glClearColor) X(glCompileShader) X(glCreateProgram)                   \
    X(glCreateShader) X(glDeleteProgram) X(glDeleteShader) X(glDeleteTextures)         \
    X(glDisable) X(glDrawArrays) X(glEnable) X(glEnableVertexAttribArray) X(glFinish)  \
    X(glGenTextures) X(glGetError) X(glGetProgramInfoLog) X(glGetProgramiv)            \
    X(glGetShaderInfoLog) X(glGetShaderiv) X(glGetString) X(glGetUniformLocation)      \
    X(glLinkProgram) X(glPixelStorei) X(glReadPixels) X(glScissor) X(glShaderSource) X(glTexImage2D)   \
    X(glTexParameteri) X(glTexSubImage2D) X(glUniform1i) X(glUniform2f) X(glUniform3f) X(glUniform4f) \
    X(glUseProgram) X(glVertexAttribPointer) X(glViewport)

struct Gl {
#define VORLAN_GL_POINTER(name) decltype(&::name) name;
    VORLAN_GL_FUNCTIONS(VORLAN_GL_POINTER)
#undef VORLAN_GL_POINTER
};
extern Gl gl;

// Looks every function up in the current context; false names the first one missing.
bool gl_load(std::string* missing);

// The picture's program: vertex and fragment shader for this look and scaling,
// with the overlay mixed in or not. `es`: OpenGL ES 2.0's shading language
// (GLSL ES 1.00), else GLSL 1.20. 0 with the compiler's log in `log`.
struct PictureProgram {
    GLuint program;
    GLint rect, prescale, place, picture, overlay, border, face;  // uniform locations
};
bool gl_picture_program(Look look, Scaling scaling, bool overlay, bool es, PictureProgram* out, std::string* log);

// The attribute every program takes: a corner of the quad, 0..1 across the picture, y down.
constexpr GLuint gl_corner_attribute = 0;
