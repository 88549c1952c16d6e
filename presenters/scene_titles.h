// SPDX-License-Identifier: MIT
#pragma once
// A short title for each scene, for the recordings' chapters ("S8 credit line
// and closing greeting"): the first words of what docs/scenes.md says it shows.
#include <string>

#include "units/events.h"

// "" outside 0..show_scene_count-1.
const char* scene_title(int scene);
// The chapter's name: the scene's number and its title.
std::string scene_chapter_name(int scene);
