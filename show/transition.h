#pragma once
// Between the first screens: thirty colour-and-scroll steps, the wavy band and
// its two bars drawn slice by slice, then the busy pause holding the picture.
void transition();
// A loop that only takes time: its duration is its purpose.
void busy_pause();
