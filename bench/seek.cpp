// SPDX-License-Identifier: MIT
// Seeking, timed: one run seeks to random frames one after another, and each
// time until the frame is handed over is measured. First cold (the index made
// only by the seeks themselves), then after working ahead until the whole show
// is indexed. With --check every frame handed over is compared with the whole
// show's (the same bits after the checkpoints were put back, on any processor).
//
//   vorlan_seek [vorlan|vorlan-alt] [--seeks N] [--seed S] [--check]
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "show/run.h"
#include "units/frame.h"
#include "units/host_clock.h"

namespace {

uint64_t frame_print(const Frame& f) {
    uint64_t hash = picture_digest(f.pixels);
    const auto mix = [&hash](uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
    for (int i = 0; i < f.audio_samples; ++i) mix(static_cast<uint16_t>(f.audio[i]));
    for (const Rgb& c : f.colours) mix(c.r << 16 | c.g << 8 | c.b);
    mix(static_cast<uint64_t>(f.number));
    mix(static_cast<uint64_t>(f.now));
    return hash;
}

MachineOptions options() {
    MachineOptions o;
    o.render_audio = true;  // as the window and the page run it
    return o;
}

std::vector<uint64_t> whole_run_prints(const Constants& set) {
    std::vector<uint64_t> prints;
    Show* show = show_create(set, options());
    while (const Frame* f = show_next_frame(show)) {
        prints.push_back(frame_print(*f));
        if (f->last) break;
    }
    show_destroy(show);
    return prints;
}

double percentile(std::vector<double> ms, double p) {
    std::sort(ms.begin(), ms.end());
    const size_t i = std::min(ms.size() - 1, static_cast<size_t>(p * static_cast<double>(ms.size())));
    return ms[i];
}

// Seeks to `targets` one after another; false when a frame differs from `want`.
bool seek_all(Show* show, const std::vector<int64_t>& targets, const std::vector<uint64_t>& want, const char* what) {
    std::vector<double> ms;
    bool same = true;
    for (int64_t target : targets) {
        const int64_t start = host_clock_ns();
        show_seek(show, target);
        const Frame* f = show_next_frame(show);
        ms.push_back(static_cast<double>(host_clock_ns() - start) / 1e6);
        if (!want.empty() && (!f || f->number != target || frame_print(*f) != want[static_cast<size_t>(target)])) {
            std::printf("  frame %" PRId64 " differs from the whole show's\n", target);
            same = false;
        }
    }
    std::printf("  %-26s p50 %7.1f ms  p95 %7.1f ms  max %7.1f ms   index: %d checkpoints every %" PRId64
                " frames, %.1f MB\n",
                what, percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 1.0), show->index.count,
                show->index.spacing, static_cast<double>(show->index.bytes) / (1 << 20));
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes, also through a pipe
    const Constants* set = &vorlan_constants;
    int seeks = 200;
    unsigned seed = 20;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "vorlan-alt") == 0) set = &vorlan_alt_constants;
        else if (std::strcmp(argv[i], "vorlan") == 0) set = &vorlan_constants;
        else if (std::strcmp(argv[i], "--seeks") == 0 && i + 1 < argc) seeks = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) seed = static_cast<unsigned>(std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--check") == 0) check = true;
        else {
            std::fprintf(stderr, "usage: vorlan_seek [vorlan|vorlan-alt] [--seeks N] [--seed S] [--check]\n");
            return 2;
        }
    }
    int64_t start = host_clock_ns();
    const std::vector<uint64_t> whole = whole_run_prints(*set);
    const double whole_s = static_cast<double>(host_clock_ns() - start) / 1e9;
    std::printf("%s: %zu frames; the whole show in %.2f s\n", set->program, whole.size(), whole_s);
    if (!show_keeps_checkpoints())
        std::printf("  this build keeps no checkpoints (show_keeps_checkpoints): every seek computes from a scene's start\n");

    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> any(0, static_cast<int64_t>(whole.size()) - 1);
    std::vector<int64_t> targets(static_cast<size_t>(seeks));
    for (int64_t& t : targets) t = any(random);
    const std::vector<uint64_t> none;

    bool same = true;
    Show* show = show_create(*set, options());
    same &= seek_all(show, targets, check ? whole : none, "cold:");
    show_destroy(show);

    show = show_create(*set, options());
    start = host_clock_ns();
    while (show_index_ahead(show, 1'000'000'000)) {
    }
    std::printf("  working ahead: the whole show indexed in %.2f s\n", static_cast<double>(host_clock_ns() - start) / 1e9);
    std::shuffle(targets.begin(), targets.end(), random);
    same &= seek_all(show, targets, check ? whole : none, "indexed:");
    show_destroy(show);
    if (check) std::printf("  %s\n", same ? "every frame the whole show's" : "FRAMES DIFFER");
    return same ? 0 : 1;
}
