// SPDX-License-Identifier: MIT
// The two programs' constant sets, each gathered from the side-by-side
// definitions next to every scene's entry (and the transition's), so that a
// value is written once, where its scene is. Not beside state/constants.h: the
// entries use state/constants.h, so its own unit must not use them in turn.
#include "state/constants.h"
#include "show/entries/circle_chain.h"
#include "show/entries/closing.h"
#include "show/entries/line_figures.h"
#include "show/entries/orbits.h"
#include "show/entries/sweeps.h"
#include "show/show_length.h"
#include "show/transition.h"

namespace {

enum class Program { vorlan, vorlan_alt };

constexpr PerProgram<const char*> program_names{.vorlan = "vorlan", .vorlan_alt = "vorlan-alt"};

template <typename T>
const T& of(const PerProgram<T>& both, Program program) {
    return program == Program::vorlan ? both.vorlan : both.vorlan_alt;
}

Constants constants_of(Program p) {
    return Constants{
        .program = of(program_names, p),
        .transition_band = of(transition_band, p),
        .busy_pause = of(busy_pause_loop, p),
        .s3 = of(s3_timing, p),
        .s4 = of(s4_timing, p),
        .s8 = of(s8_timing, p),
        .s9 = of(s9_timing, p),
        .s10 = of(s10_timing, p),
        .s11 = of(s11_timing, p),
        .s19 = of(s19_timing, p),
        .s5_wipe = of(s5_rows, p),
        .s6_phase = of(s6_constants, p).phase,
        .s6_sweep = of(s6_constants, p).sweep,
        .s6_lag = of(s6_constants, p).lag,
        .s7_sweep = of(s7_constants, p).sweep,
        .s7_lag = of(s7_constants, p).lag,
        .s7_pair_limit = of(s7_constants, p).pair_limit,
        .s12_frames = of(s12_constants, p).frames,
        .s12_lines = of(s12_constants, p).lines,
        .s12_lag = of(s12_constants, p).lag,
        .s13_frames = of(s13_constants, p).frames,
        .s13_net_base = of(s13_constants, p).net_base,
        .s13_lag = of(s13_constants, p).lag,
        .s14_frames = of(s14_frames, p),
        .s15_frames = of(s15_frames, p),
        .orbit_points = of(orbit_points, p),
        .s18_clears_first = of(s18_clears_first, p),
        .starts_at_1 = of(scene_starts_at_1, p),
        .starts_fast = of(scene_starts_fast, p),
    };
}

}  // namespace

const Constants vorlan_constants = constants_of(Program::vorlan);
const Constants vorlan_alt_constants = constants_of(Program::vorlan_alt);
