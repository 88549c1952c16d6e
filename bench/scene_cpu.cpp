// SPDX-License-Identifier: MIT
// The host CPU each scene of both programs takes in a headless run: where the
// time goes when the show runs as fast as this host computes it.
//
//   build/vorlan_scene_cpu
#include <cstdio>
#include <ctime>

#include "show/run.h"

namespace {

// Runs each of the two constant sets' shows once, headless, and prints the CPU seconds by scene
// side by side. While run_show works, on_event notes the process CPU clock at a scene_begin and
// stores the difference at the scene_end. The totals are taken around creation, run and
// destruction, so they also hold work done outside the scenes.
double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One start reading serves all scenes, so a scene has to end before the next begins.
struct SceneClock {
    double started;
    double spent[20];
};

void on_event(void* context, const ShowEvent& event) {
    SceneClock& clock = *static_cast<SceneClock*>(context);
    if (event.kind == EventKind::scene_begin) clock.started = cpu_seconds();
    // The range test keeps other scene numbers from writing outside spent.
    if (event.kind == EventKind::scene_end && event.scene >= 0 && event.scene < 20)
        clock.spent[event.scene] = cpu_seconds() - clock.started;
}

}  // namespace

int main() {
    // Zeroed, so a scene that reports no end prints 0.000.
    SceneClock clocks[2]{};
    double totals[2]{};
    const Constants* sets[2] = {&vorlan_constants, &vorlan_alt_constants};
    for (int i = 0; i < 2; ++i) {
        const double start = cpu_seconds();
        Show* show = show_create(*sets[i], MachineOptions{});
        show_observe(show, Observer{on_event, &clocks[i]});
        const ShowOutcome outcome = run_show(show, nullptr, nullptr);
        show_destroy(show);
        totals[i] = cpu_seconds() - start;
        if (outcome.status != 0) {
            std::fprintf(stderr, "%s: %s\n", sets[i]->program, outcome.report);
            return 1;
        }
    }
    std::printf("%-6s %12s %12s   (host CPU seconds)\n", "scene", sets[0]->program, sets[1]->program);
    for (int scene = 0; scene < 20; ++scene)
        std::printf("S%-5d %12.3f %12.3f\n", scene, clocks[0].spent[scene], clocks[1].spent[scene]);
    std::printf("%-6s %12.3f %12.3f\n", "total", totals[0], totals[1]);
    return 0;
}
