#include "scenes/orbits.h"

void s4_frame() {}
void s14_orbits() {}
void s15_orbits() {}
