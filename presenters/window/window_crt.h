#pragma once
// --look crt in the window, on the renderer's side: the picture is drawn as for
// the sharp look, then multiplied by a mask made once per window size (scanlines,
// grille, the tube's corners) and a blurred copy, made by the renderer halving the
// picture twice, is added on top for the bloom and glow. Per frame that is a few
// texture copies, two of them over the whole picture; the processor only remakes
// the mask when the window's size changes.
#include <SDL.h>

struct CrtWindow {
    SDL_Texture* mask;           // w x h, multiplied onto the picture
    int w, h;
    SDL_Texture* half, *quarter;  // the picture reduced: 160x100, 80x50
};

// Before the frame is drawn: the picture (the 320 x 200 texture) reduced for the
// glow. False when the renderer cannot draw into textures (the sharp picture stays).
bool crt_window_reduce(SDL_Renderer* renderer, CrtWindow& crt, SDL_Texture* picture);
// After the picture is copied to `dest`: the mask and the glow over it.
void crt_window_overlay(SDL_Renderer* renderer, CrtWindow& crt, const SDL_Rect& dest);
void crt_window_release(CrtWindow& crt);
