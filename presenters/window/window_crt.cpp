/*
 * Builds a tube look out of plain renderer copies and blend modes, with no shader. In each frame
 * crt_window_reduce first shrinks the picture into two smaller render targets, and
 * crt_window_overlay later multiplies a mask onto the drawn picture and adds the smallest copy
 * over it. CrtWindow carries the textures from one call to the next, and crt_window_release ends
 * their life.
 */
#include "presenters/window/window_crt.h"

#include <cstdint>
#include <initializer_list>

#include "presenters/crt_look.h"

namespace {

bool make_mask(SDL_Renderer* renderer, CrtWindow& crt, int w, int h) {
    if (crt.mask) SDL_DestroyTexture(crt.mask);
    crt.mask = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    // Zeroed before anything can fail, so after a failed lock the size still differs from the
    // window's and the next overlay tries again.
    crt.w = crt.h = 0;
    if (!crt.mask) return false;
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(crt.mask, nullptr, &texels, &pitch) != 0) return false;
    for (int y = 0; y < h; ++y) {
        // The pitch is in bytes and may exceed w * 4, so rows are found through a byte pointer.
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + y * pitch);
        for (int x = 0; x < w; ++x) row[x] = crt_mask_texel(x, y, w, h);
    }
    SDL_UnlockTexture(crt.mask);
    SDL_SetTextureBlendMode(crt.mask, SDL_BLENDMODE_MOD);
    SDL_SetTextureScaleMode(crt.mask, SDL_ScaleModeNearest);
    crt.w = w;
    crt.h = h;
    return true;
}

SDL_Texture* reduced(SDL_Renderer* renderer, int w, int h) {
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (texture) SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    return texture;
}

// One halving with linear filtering: each texel the mean of a 2 x 2 block.
void reduce(SDL_Renderer* renderer, SDL_Texture* from, SDL_Texture* to) {
    SDL_SetRenderTarget(renderer, to);
    // Overwrites the target outright, so last frame's contents need no clearing.
    SDL_SetTextureBlendMode(from, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer, from, nullptr, nullptr);
}

}  // namespace

bool crt_window_reduce(SDL_Renderer* renderer, CrtWindow& crt, SDL_Texture* picture) {
    if (!crt.half) {
        crt.half = reduced(renderer, screen_width / 2, screen_height / 2);
        crt.quarter = reduced(renderer, screen_width / 4, screen_height / 4);
        if (!crt.half || !crt.quarter) return false;
    }
    // Linear for the halving only; the sharp copy to the window needs nearest back.
    SDL_SetTextureScaleMode(picture, SDL_ScaleModeLinear);
    reduce(renderer, picture, crt.half);
    SDL_SetTextureScaleMode(picture, SDL_ScaleModeNearest);
    reduce(renderer, crt.half, crt.quarter);
    // Without this, later drawing would land in the quarter texture instead of the window.
    SDL_SetRenderTarget(renderer, nullptr);
    return true;
}

void crt_window_overlay(SDL_Renderer* renderer, CrtWindow& crt, const SDL_Rect& dest) {
    if ((crt.w != dest.w || crt.h != dest.h) && !make_mask(renderer, crt, dest.w, dest.h)) return;
    SDL_RenderCopy(renderer, crt.mask, nullptr, &dest);
    // One pass of glow: the quarter-size picture, blurred by its two halvings and
    // spread by the linear stretch. Each full-window pass is what costs here.
    SDL_SetTextureBlendMode(crt.quarter, SDL_BLENDMODE_ADD);
    SDL_SetTextureAlphaMod(crt.quarter, crt_window_glow_alpha);
    SDL_RenderCopy(renderer, crt.quarter, nullptr, &dest);
}

void crt_window_release(CrtWindow& crt) {
    for (SDL_Texture* texture : {crt.mask, crt.half, crt.quarter})
        if (texture) SDL_DestroyTexture(texture);
    // Null textures and a zero size make a second release do nothing.
    crt = CrtWindow{};
}
