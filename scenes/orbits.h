#pragma once
// The character orbits: one frame of S4's swarm, and S14 and S15 whole.
void s4_frame();
void s14_orbits();
void s15_orbits();
