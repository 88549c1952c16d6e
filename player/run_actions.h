// SPDX-License-Identifier: MIT
#pragma once
// What the player's actions do to a run: the hosts call these, and so cannot
// differ in where a seek lands or when a key for the show counts.
#include "player/seek_rules.h"
#include "show/run.h"

// The starts this run has reached (its keys included), and its last frame as
// far as it is known: the show's without keys when the run has not ended yet.
// A run without keys at speed 1 knows every start ahead too: the program's own.
RunScenes run_scenes_of(const Show* show);

// Puts the run on its way to `target` (a frame, or a scene's start in this run
// from `frame_shown`): the next frames handed over are the whole run's from there.
void run_seek(Show* show, SeekTarget target, int64_t frame_shown);

// A key for the show pressed while frame `frame_shown` is on the screen: it
// counts from the frame after it (at its first clock), as on the period PC,
// however far ahead the host has made frames (their sound queued). When the run has made frames past it,
// they are made again from the next one with the key: true then, and the host
// drops what it queued of them.
bool run_press_show_key(Show* show, int64_t frame_shown);
