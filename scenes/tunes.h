// SPDX-License-Identifier: MIT
#pragma once
// The four tunes and the random-tone finale S17.
#include <string_view>

extern const std::string_view tune_1, tune_2, tune_3, tune_4;

void random_tone_finale();  // S17
