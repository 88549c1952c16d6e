// SPDX-License-Identifier: MIT
#pragma once
// The show's module variables: single precision, 0 at program start, handed
// from scene to scene (phase to the transition, the band colour from S3 to S19,
// the text cursor and picture through the screen state).
struct ShowVariables {
    float phase;         // the transition's wave: 8.8 from S0, 11.8 from S2
    float t;             // time of the timed scenes; outer loop of S12..S15; the transition's colour step
    float x;             // inner loop of the sweeps, S4, S5, S12, S13; S17's tone counter; busy_pause
    float X;             // coordinate store of S3 and S19; busy_pause's discarded product
    float band_colour;   // drawing colour of S3's and S19's dots
    float v;             // S6's phase
    float pair_counter;  // S7's circle pairs; row value of S14/S15; S17's drawn frequency
    float angle;         // S7's a; point index of S14/S15
    float net_limit;     // S13: 10 + t
    float column_value;  // S14/S15
};
