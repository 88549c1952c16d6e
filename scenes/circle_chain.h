#pragma once
// S7: one sweep of circle pairs along a quarter ellipse, raising the pair counter.
void circle_chain_sweep();
