// SPDX-License-Identifier: MIT
#pragma once
// --look crt: the picture as a colour monitor of the period showed it. The beam
// drew 200 lines with darker gaps between them; the light came through a shadow
// mask of staggered red, green and blue dots (the colour displays sold with CGA
// cards were shadow-mask tubes of dot or slot triads, not the aperture grille of
// later Trinitrons); the picture sat inside an overscan border of the border
// colour on a 4:3 face with rounded corners, the monitor's dark case around it.
// The light the gaps and the mask take is given back, level by level, without
// pushing any level past white: a bright beam fills its gaps, as a real one
// swells. --look sharp stays the exact frame buffer.
//
// One tube, written twice in one place: crt_tube_glsl() is the shader text that
// the window and the page draw with, crt_look_face() the same formula on the
// CPU, which the recordings use and the tests hold the shaders to.
#include <cstdint>

#include "units/frame.h"

enum class Look { sharp, crt, crt_curved };

// The picture's share of the face's width and height: the rest is overscan.
constexpr float crt_picture_share = 0.90f;
// crt-curved: face point n (-1..1 across) shows the picture's point n (1 + crt_curvature |n|^2).
constexpr float crt_curvature = 0.045f;

// The recordings' picture: 5 x 6 output pixels per CGA pixel, 1600 x 1200 (4:3).
constexpr int crt_out_width = screen_width * 5;
constexpr int crt_out_height = screen_height * 6;

// The frame through the tube whose face is face_w x face_h pixels, into `out`
// (0x00RRGGBB, rows `stride` pixels apart). `curved`: crt-curved. Allocates only
// at a face size (and bend) not drawn lately: its layout, kept for the frames
// after it and shared by every thread (a curved face's is 12 bytes a pixel).
void crt_look_face(const uint8_t* pixels, const Rgb colours[4], bool curved, int face_w, int face_h, uint32_t* out,
                   int stride);
// The recordings' tube: the face at crt_out_width x crt_out_height.
void crt_look_draw(const uint8_t* pixels, const Rgb colours[4], bool curved, uint32_t* out, int stride);

// The tube in GLSL (ES 1.00 and 1.20 alike): `vec3 crt_tube(vec2 p, vec2 face,
// float bend)`, the colour at p (a pixel's centre, in pixels from the face's top
// left corner) of a face of `face` pixels, bend crt_curvature (crt-curved) or 0.
// It reads `uniform sampler2D picture` (the 320 x 200 displayed colours, any
// filter) and `uniform vec3 border` (the border colour, 0..1), which the
// shader around it declares.
const char* crt_tube_glsl();

// The looks' names, in Look's order: the command line's and the page's.
constexpr int look_count = 3;
extern const char* const look_names[look_count];
// The look of that name ("sharp", "crt", "crt-curved"); anything else is sharp.
Look look_named(const char* name);
