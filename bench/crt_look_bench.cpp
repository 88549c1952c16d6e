// SPDX-License-Identifier: MIT
// Host cost of the recordings' tube: crt_look_draw of one frame (1600 x 1200),
// straight and curved, on the show's own pictures (every 250th frame of the
// whole show, in turn) and on a busy picture (random pixels in four colours,
// every pixel a change). The first frame of a face size also lays out that
// size; the figures are the frames after it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "presenters/crt_look.h"
#include "show/run.h"
#include "state/constants.h"

namespace {

struct Picture {
    std::vector<uint8_t> pixels;
    Rgb colours[4];
};

const std::vector<Picture>& shows_pictures() {
    static const std::vector<Picture> pictures = [] {
        std::vector<Picture> kept;
        Show* show = show_create(vorlan_constants, MachineOptions{});
        while (const Frame* frame = show_next_frame(show)) {
            if (frame->number % 250 == 0) {
                Picture p{std::vector<uint8_t>(frame->pixels, frame->pixels + screen_width * screen_height), {}};
                std::copy(frame->colours, frame->colours + 4, p.colours);
                kept.push_back(std::move(p));
            }
            if (frame->last) break;
        }
        show_destroy(show);
        return kept;
    }();
    return pictures;
}

const std::vector<Picture>& busy_picture() {
    static const std::vector<Picture> pictures = [] {
        Picture p{std::vector<uint8_t>(screen_width * screen_height), {{0, 0, 170}, {85, 255, 255}, {255, 85, 255}, {255, 255, 255}}};
        uint32_t seed = 1;
        for (uint8_t& v : p.pixels) v = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 30);
        return std::vector<Picture>{p};
    }();
    return pictures;
}

void draw_frames(benchmark::State& state, const std::vector<Picture>& pictures, bool curved) {
    std::vector<uint32_t> out(static_cast<size_t>(crt_out_width) * crt_out_height);
    crt_look_draw(pictures[0].pixels.data(), pictures[0].colours, curved, out.data(), crt_out_width);
    size_t next = 0;
    for (auto _ : state) {
        const Picture& p = pictures[next];
        next = (next + 1) % pictures.size();
        crt_look_draw(p.pixels.data(), p.colours, curved, out.data(), crt_out_width);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items: frames");
}

void BM_CrtLookShow(benchmark::State& state) { draw_frames(state, shows_pictures(), false); }
void BM_CrtLookShowCurved(benchmark::State& state) { draw_frames(state, shows_pictures(), true); }
void BM_CrtLookBusy(benchmark::State& state) { draw_frames(state, busy_picture(), false); }
void BM_CrtLookBusyCurved(benchmark::State& state) { draw_frames(state, busy_picture(), true); }

}  // namespace

BENCHMARK(BM_CrtLookShow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrtLookShowCurved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrtLookBusy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrtLookBusyCurved)->Unit(benchmark::kMillisecond);
