// SPDX-License-Identifier: MIT
// Host cost of the dot-pair sweeps: whole frames of S8 and S19 (pair steps per
// second in items/s) and plot on its own, on a machine set up as the show has it.
#include <benchmark/benchmark.h>

#include "show/entries/sweeps.h"
#include "state/show_state.h"
#include "tests/test_machine.h"

namespace {

void machine_in_viewport(const Constants& set) {
    fresh_screen(set);
    set_viewport(1, 8, 310, 191, not_given, 1);
}

int64_t steps_per_frame(const Loop& sweep) {
    int64_t steps = 0;
    for (float x = sweep.from; x <= sweep.to; x = x + sweep.step) ++steps;
    return steps;
}

// Frames at successive times, as the scene runs them, t wrapping at the limit.
void frames_of(benchmark::State& state, const TimedScene Constants::*scene, void (*frame)()) {
    machine_in_viewport(vorlan_constants);
    const TimedScene& timing = show_state().constants.*scene;
    ShowVariables& vars = show_state().vars;
    for (auto _ : state) {
        vars.t = vars.t + timing.time_step;
        if (vars.t > timing.limit) vars.t = timing.time_step;
        frame();
    }
    state.SetItemsProcessed(state.iterations() * steps_per_frame(timing.sweep));
    state.SetLabel("items: pair steps");
}

void BM_S8Frame(benchmark::State& state) { frames_of(state, &Constants::s8, s8_frame); }
void BM_S19Frame(benchmark::State& state) { frames_of(state, &Constants::s19, s19_frame); }

void BM_Plot(benchmark::State& state) {
    machine_in_viewport(vorlan_constants);
    float x = 0, y = 0;
    for (auto _ : state) {
        plot(x, y, 3);
        x = x < 320 ? x + 1.25f : -10;  // some points clipped, as in the sweeps
        y = y < 190 ? y + 0.75f : -5;
    }
    benchmark::DoNotOptimize(machine().screen.pixels);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_S8Frame);
BENCHMARK(BM_S19Frame);
BENCHMARK(BM_Plot);
