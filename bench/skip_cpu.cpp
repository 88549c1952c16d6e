// SPDX-License-Identifier: MIT
// The host CPU a stretch's start costs: for each scene, the unseen run from the
// show's start to that scene's first frame, with the speaker's sound (as the
// window, the recorder and --wav ask for it) and without (headless).
//
//   build/vorlan_skip_cpu
#include <cstdio>
#include <ctime>

#include "show/run.h"

namespace {

double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// CPU seconds from show_create to the first frame of the stretch starting at `scene`.
double reach(const Constants& set, int scene, bool sound) {
    const double start = cpu_seconds();
    MachineOptions options;
    options.render_audio = sound;
    options.stretch = ShowStretch{scene, scene};
    Show* show = show_create(set, options);
    const Frame* frame = show ? show_next_frame(show) : nullptr;
    const double spent = cpu_seconds() - start;
    if (!frame) std::fprintf(stderr, "%s: no frame from S%d\n", set.program, scene);
    show_destroy(show);
    return spent;
}

}  // namespace

int main() {
    const Constants* sets[2] = {&vorlan_constants, &vorlan_alt_constants};
    reach(vorlan_alt_constants, 0, true);  // the speaker's step table, made once per process
    std::printf("CPU seconds to reach a scene's first frame (the run before it unseen)\n");
    std::printf("%-6s %12s %12s %12s %12s\n", "scene", "vorlan", "+sound", "vorlan-alt", "+sound");
    double worst = 0;
    for (int scene = 0; scene < show_scene_count; ++scene) {
        std::printf("S%-5d", scene);
        for (const Constants* set : sets)
            for (bool sound : {false, true}) {
                const double spent = reach(*set, scene, sound);
                if (spent > worst) worst = spent;
                std::printf(" %12.3f", spent);
            }
        std::printf("\n");
    }
    std::printf("slowest %.3f s (goal: under 1 s)\n", worst);
    return 0;
}
