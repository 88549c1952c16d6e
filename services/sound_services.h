// SPDX-License-Identifier: MIT
#pragma once
// What the show calls to make sound: tunes in the music-macro language and
// single tones. Each call queues its entries on the sound device and waits, tick
// by tick of show time, only where the music rules say: while the queue is full,
// and in foreground mode until the queue is idle.
//
// Music macros: notes A-G with #, + or -, lengths 1..64 and dots, O, <, >, L, T,
// P, N, MB/MF/MN/ML/MS, in either case, blanks and tabs skipped. Not emulated:
// the "X" substring and "=variable" forms, which end the show with an error.
#include <string_view>

void play_music(std::string_view text);
void sound_tone(int frequency, float duration);
