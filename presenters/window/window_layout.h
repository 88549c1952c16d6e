// SPDX-License-Identifier: MIT
#pragma once
// Where the 320x200 picture goes in a window of any size. The CGA's pixels are
// 5:6 (taller than wide), so the picture is shown at 4:3, 320 x 240 logical units:
//
//   ┌──────────────── window ────────────────┐
//   │ border │     picture, 4:3      │ border │   the border shows the
//   │        │  as large as fits,    │        │   background colour
//   │        │  centred              │        │
//   └────────────────────────────────────────┘
//
// --scaling sharp (the default): the picture as if first enlarged by whole
// factors with nearest-neighbour (each pixel an exact block), then fitted
// linearly, which only blends the one row or column where two blocks meet; the
// fragment shader does both at once. integer: whole lines, each CGA line the same
// number of window rows, and the width that keeps 4:3, drawn sharply (the
// columns as sharp draws them); the rest border. smooth: plain bilinear.

enum class Scaling { sharp, integer, smooth };

constexpr int picture_width = 320;           // frame buffer, pixels
constexpr int picture_height = 200;
constexpr int picture_logical_width = 320;   // shown at 4:3: 320 x 240 units
constexpr int picture_logical_height = 240;
constexpr int max_window_scale = 16;

struct PictureRect {
    int x, y, w, h;  // window pixels
};

// The largest 4:3 rectangle inside a window of window_w x window_h pixels, centred.
constexpr PictureRect picture_rect(int window_w, int window_h) {
    if (window_w <= 0 || window_h <= 0) return {0, 0, 0, 0};
    int w, h;
    if (window_w * 3 <= window_h * 4) {  // width decides
        w = window_w;
        h = (window_w * 3 + 2) / 4;
    } else {
        h = window_h;
        w = (window_h * 4 + 1) / 3;
    }
    return {(window_w - w) / 2, (window_h - h) / 2, w, h};
}

// --scaling integer: each CGA line b window rows, b the most that fit with the
// 4:3 width (the nearest whole number to b x 800 / 3) beside them, centred; a
// window too small for one row per line gets the 4:3 rectangle.
constexpr PictureRect integer_picture_rect(int window_w, int window_h) {
    for (int b = window_h / picture_height; b >= 1; --b) {
        const int h = b * picture_height;
        const int w = (2 * h * picture_logical_width + picture_logical_height) / (2 * picture_logical_height);
        if (w <= window_w) return {(window_w - w) / 2, (window_h - h) / 2, w, h};
    }
    return picture_rect(window_w, window_h);
}

constexpr PictureRect layout_picture(Scaling scaling, int window_w, int window_h) {
    return scaling == Scaling::integer ? integer_picture_rect(window_w, window_h) : picture_rect(window_w, window_h);
}

struct Prescale {
    int x, y;  // whole nearest-neighbour factors per axis
};

// --scaling sharp: the smallest whole factors that reach the destination's size
// (the linear fit then only shrinks, by less than one block, so an edge blends
// at most one window pixel), kept within the largest texture when one is stated
// (0: no limit; the shader's pre-scale has none).
constexpr Prescale picture_prescale(PictureRect dest, int max_texture_w, int max_texture_h) {
    auto factor = [](int wanted, int size, int limit) {
        int k = (wanted + size - 1) / size;
        if (limit > 0 && k * size > limit) k = limit / size;
        return k < 1 ? 1 : k;
    };
    return {factor(dest.w, picture_width, max_texture_w), factor(dest.h, picture_height, max_texture_h)};
}

// Room a window manager's frame takes around a window, when it cannot be asked
// before the window is shown: a title bar and thin sides.
constexpr int decoration_allowance_w = 8;
constexpr int decoration_allowance_h = 40;

// The largest whole multiple of 320 x 240 whose window, with its decorations,
// fits the display's usable area (without panels and docks); 1 when none does.
constexpr int fitting_window_scale(int usable_w, int usable_h, int decoration_w, int decoration_h) {
    const int across = (usable_w - decoration_w) / picture_logical_width;
    const int down = (usable_h - decoration_h) / picture_logical_height;
    const int n = across < down ? across : down;
    return n < 1 ? 1 : n > max_window_scale ? max_window_scale : n;
}
