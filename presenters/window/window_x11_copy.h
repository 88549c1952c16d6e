// SPDX-License-Identifier: MIT
#pragma once
// On X11 with Mesa (its software rasteriser too), GLX_MESA_copy_sub_buffer
// copies a part of the back buffer to the window and leaves the back buffer as
// it was: the window keeps its whole picture in the back buffer and a frame
// copies only what changed. Elsewhere (Wayland, other drivers) there is none,
// and a changed frame is drawn whole and swapped.
struct SDL_Window;

// Looks for the copy on the window's current GL context; false: none here.
bool x11_copy_open(SDL_Window* window);
void x11_copy_close();
bool x11_copy_available();
// The X window's size now, from the server. SDL's may run ahead of it (a
// fullscreen or a resize the window manager has not made yet), and the back
// buffer, which the GL driver sizes from the X window as it draws, must never be
// copied beyond its edge.
bool x11_copy_window_size(int* w, int* h);
// Copies [x0, x1) x [y0, y1) (window pixels, y down) of the back buffer to the window.
void x11_copy_rect(int x0, int y0, int x1, int y1, int drawable_h);
// A copy that went beyond the back buffer all the same (the window shrank
// between the look at its size and the drawing) is refused by the server,
// harmlessly: true once after that, so that the next frame is drawn whole.
bool x11_copy_refused();
