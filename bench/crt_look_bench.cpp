// SPDX-License-Identifier: MIT
// Host cost of the recordings' tube: crt_look_draw of one frame (1600 x 1200),
// straight and curved, on a picture of text and random pixels in four colours.
// The first frame of a face size also lays out that size; the figures are the
// frames after it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "presenters/crt_look.h"

namespace {

void draw_frames(benchmark::State& state, bool curved) {
    std::vector<uint8_t> pixels(screen_width * screen_height);
    uint32_t seed = 1;
    for (size_t i = 0; i < pixels.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const bool text_row = (i / screen_width) % 16 < 8;  // bands of busy pixels between flat ones
        pixels[i] = static_cast<uint8_t>(text_row ? seed >> 30 : (i / screen_width) % 4);
    }
    const Rgb colours[4] = {{0, 0, 170}, {85, 255, 255}, {255, 85, 255}, {255, 255, 255}};
    std::vector<uint32_t> out(static_cast<size_t>(crt_out_width) * crt_out_height);
    crt_look_draw(pixels.data(), colours, curved, out.data(), crt_out_width);
    for (auto _ : state) {
        crt_look_draw(pixels.data(), colours, curved, out.data(), crt_out_width);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items: frames");
}

void BM_CrtLookDraw(benchmark::State& state) { draw_frames(state, false); }
void BM_CrtLookDrawCurved(benchmark::State& state) { draw_frames(state, true); }

}  // namespace

BENCHMARK(BM_CrtLookDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrtLookDrawCurved)->Unit(benchmark::kMillisecond);
