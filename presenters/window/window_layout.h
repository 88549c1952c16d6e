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
// Sharp pixels at any size: the picture is first enlarged by whole factors with
// nearest-neighbour (each pixel an exact block), then fitted linearly, which only
// blends the one row or column where two blocks meet.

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

struct Prescale {
    int x, y;  // whole nearest-neighbour factors per axis
};

// The smallest whole factors that reach the destination's size (the linear fit
// then only shrinks, by less than one block), kept within the renderer's largest
// texture (0: no stated limit).
constexpr Prescale picture_prescale(PictureRect dest, int max_texture_w, int max_texture_h) {
    auto factor = [](int wanted, int size, int limit) {
        int k = (wanted + size - 1) / size;
        if (limit > 0 && k * size > limit) k = limit / size;
        return k < 1 ? 1 : k;
    };
    return {factor(dest.w, picture_width, max_texture_w), factor(dest.h, picture_height, max_texture_h)};
}

// The default window: the largest whole multiple of 320 x 240 that leaves room
// for title bars, panels and docks (at most 90% of the desktop's width, 85% of
// its height); 1 when even that does not fit or the desktop is unknown.
constexpr int default_window_scale(int desktop_w, int desktop_h) {
    for (int n = max_window_scale; n > 1; --n)
        if (n * picture_logical_width * 10 <= desktop_w * 9 && n * picture_logical_height * 20 <= desktop_h * 17)
            return n;
    return 1;
}
