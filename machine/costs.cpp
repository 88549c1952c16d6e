// SPDX-License-Identifier: MIT
#include "machine/costs.h"

#include <cmath>
#include <cstdio>

namespace {
struct CostRow {
    const char* name;
    double clocks;
    const char* why;
};
// Expanded from the same list as the fields of Costs, so a new entry there reaches both.
constexpr CostRow table[] = {
#define VORLAN_COST_ROW(name, clocks, why) {#name, clocks, why},
    VORLAN_COSTS(VORLAN_COST_ROW)
#undef VORLAN_COST_ROW
};
}  // namespace

Costs costs_at_speed(double factor) {
    auto scaled = [factor](double clocks) {
        // Rounded once per figure: loop_pass at factor 2 is 0.8 * 65536 / 2 = 26214.4, kept as
        // 26214. An infinite factor, as host pacing passes, makes every cost 0.
        return static_cast<FineClocks>(std::llround(clocks * fine_per_clock / factor));
    };
    Costs cost{};
#define VORLAN_COST_SCALE(name, clocks, why) cost.name = scaled(clocks);
    VORLAN_COSTS(VORLAN_COST_SCALE)
#undef VORLAN_COST_SCALE
    return cost;
}

void costs_print(FILE* out) {
    std::fprintf(out, "%-16s %10s  %s\n", "cost", "clocks", "what it pays for");
    // Prints the unscaled figures, whatever the speed factor.
    for (const CostRow& row : table) std::fprintf(out, "%-16s %10.2f  %s\n", row.name, row.clocks, row.why);
}
