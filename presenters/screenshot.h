// SPDX-License-Identifier: MIT
#pragma once
// The window's screenshots: the picture as the viewer sees it, at 4:3 with sharp
// pixels, 1600x1200 (each CGA pixel a 5x6 block of its exact colour), as a PNG.
// A screenshot never replaces a file: it is written under a temporary name in
// its folder and then given the first free name.
#include <cstdint>
#include <string>

#include "units/frame.h"

constexpr int screenshot_width = 1600;
constexpr int screenshot_height = 1200;

// "vorlan-S08-123.456s.png": the program, the scene and the show time.
std::string screenshot_name(const char* program, int scene, InputClocks at);
// Writes the picture to `folder` (empty: the current folder) under `name`, or
// under "NAME-2.png", "NAME-3.png" ... when that is taken. The path written, or
// false with a one-line reason.
bool screenshot_write(const std::string& folder, const std::string& name, const uint8_t* pixels, const Rgb colours[4],
                      std::string* path, std::string* error);
