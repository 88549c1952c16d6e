#include "scenes/sweeps.h"

void s3_frame() {}
void s8_frame() {}
void s9_frame() {}
void s10_frame() {}
void s11_frame() {}
void s19_frame() {}
void s6_sweep() {}
