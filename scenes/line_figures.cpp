#include "scenes/line_figures.h"

void s5_wipe() {}
void s12_web() {}
void s13_net() {}
