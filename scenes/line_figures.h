#pragma once
// The line figures: S5's wipe, S12's web, S13's net.
void s5_wipe();
void s12_web();
void s13_net();
