// SPDX-License-Identifier: MIT
// busy_pause exists only to take time, so the compiler must keep every pass:
// the benchmark checks that the show time it charged is exactly its passes'
// costs, and reports what a pass costs this host.
#include <benchmark/benchmark.h>

#include "state/show_state.h"
#include "show/transition.h"
#include "tests/test_machine.h"

namespace {

int64_t counted_passes(const Loop& loop) {
    int64_t passes = 0;
    for (float x = loop.from; x <= loop.to; x = x + loop.step) ++passes;
    return passes;
}

void busy_pause_of(benchmark::State& state, const Constants& set) {
    const int64_t passes = counted_passes(set.busy_pause);
    Costs cost{};
    for (auto _ : state) {
        fresh_machine(set);
        cost = machine().cost;
        const FineClocks before = machine().now_fine;
        busy_pause();
        const FineClocks charged = machine().now_fine - before;
        const FineClocks expected = passes * (cost.loop_pass + 3 * cost.math_function);
        if (charged != expected) state.SkipWithError("busy_pause did not run every pass");
        benchmark::DoNotOptimize(show_state().vars.X);
    }
    state.counters["passes"] = static_cast<double>(passes);
    state.counters["show_seconds"] =
        static_cast<double>(passes * (cost.loop_pass + 3 * cost.math_function)) / fine_per_clock / timer_hz;
    state.SetItemsProcessed(state.iterations() * passes);
}

}  // namespace

BENCHMARK_CAPTURE(busy_pause_of, vorlan, vorlan_constants)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(busy_pause_of, vorlan_alt, vorlan_alt_constants)->Unit(benchmark::kMillisecond);
