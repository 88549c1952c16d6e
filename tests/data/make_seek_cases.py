#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes seek_cases.tsv: (program, frame, action, expected frame) for runs
without keys, worked out here from the seek rules as the manual states them,
apart from the player's code, so that the player's unit test, the window under
Xvfb and the page in Chromium are all held to the same frames.

  Left/Right: the frame holding the show time 5 s away (Shift: 1 s), within the show
  Page Up: this scene's start, or the one before within 1 s of it
  Page Down: the next scene's start; in S19 the last frame
  Home/End: the first and the last frame; comma/period: one frame
"""
import pathlib, re, sys

HZ, FRAME = 1193182, 19912
here = pathlib.Path(__file__).resolve().parent
table = (here.parent.parent / "show" / "show_length.h").read_text()
# The scene starts at speed 1 (the first table in show_length.h): S0..S19 and the end, in clocks.
block = table.split("scene_starts_at_1", 1)[1].split("};", 1)[0]
starts = {}
for name, numbers in re.findall(r"\.(vorlan(?:_alt)?) = \{\{([0-9, ]+)\}\}", block):
    starts["vorlan-alt" if name == "vorlan_alt" else "vorlan"] = [int(n) for n in numbers.split(",")]

def cases(program):
    clocks = starts[program]
    first = [c // FRAME for c in clocks[:20]]
    last = clocks[20] // FRAME  # the frame in which the show ends
    def scene_of(frame):
        return max(s for s in range(20) if first[s] <= frame)
    def offset(frame, seconds):
        return min(last, max(0, (frame * FRAME + seconds * HZ) // FRAME))
    def target(action, frame):
        s = scene_of(frame)
        if action == "back": return offset(frame, -5)
        if action == "forward": return offset(frame, 5)
        if action == "back_fine": return offset(frame, -1)
        if action == "forward_fine": return offset(frame, 1)
        if action == "show_start": return 0
        if action == "show_end": return last
        if action == "frame_back": return max(0, frame - 1)
        if action == "frame_next": return min(last, frame + 1)
        if action == "scene_next": return last if s == 19 else first[s + 1]
        if action == "scene_back":
            if (frame - first[s]) * FRAME >= HZ or s == 0: return first[s]
            return first[s - 1]
    frames = sorted({1000, 59, 0, first[3] + 30, first[3] + 59, first[3] + 61, first[8] + 500, first[14] + 1,
                     first[19] - 3, first[19] + 10, last - 100})
    actions = ["back", "forward", "back_fine", "forward_fine", "scene_back", "scene_next", "show_start", "show_end",
               "frame_back", "frame_next"]
    out = []
    for i, frame in enumerate(frames):
        for j, action in enumerate(actions):
            if (i + j) % 3 == 0 or action in ("scene_back", "scene_next"):
                out.append((program, frame, action, target(action, frame)))
    return out

rows = cases("vorlan") + cases("vorlan-alt")
lines = ["# program\tframe\taction\texpected (made by make_seek_cases.py from the rules; runs without keys)"]
lines += ["\t".join(map(str, r)) for r in rows]
(here / "seek_cases.tsv").write_text("\n".join(lines) + "\n")
print(f"{len(rows)} cases", file=sys.stderr)
