#include "scenes/circle_chain.h"

#include "services/numbers.h"
#include "show/constants.h"
#include "show/variables.h"

void circle_chain_sweep() {
    const Loop& sweep = constants.s7_sweep;
    for (vars.angle = sweep.from; vars.angle <= sweep.to; vars.angle = vars.angle + sweep.step) {
        loop_pass();
        vars.pair_counter = vars.pair_counter + 1;
    }
}
