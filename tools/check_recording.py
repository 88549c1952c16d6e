#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A lossless recording against the show's own frames: decodes the .mkv with
ffmpeg and checks, frame by frame, that every pixel has one of the frame's four
displayed colours and, on every STEP-th frame whose four colours differ, that the
pixel values read back give the trace's picture digest.

    build/vorlan --record show.mkv --trace show.jsonl --trace-frames
    tools/check_recording.py show.mkv show.jsonl [STEP]      (default STEP 25)
"""
import json
import subprocess
import sys

import numpy as np

WIDTH, HEIGHT = 320, 200
PALETTES = ((2, 4, 6), (3, 5, 7))


def rgbi(colour):
    colour &= 15
    r, g, b = (0xAA if colour & bit else 0 for bit in (4, 2, 1))
    if colour & 8:
        r, g, b = r + 0x55, g + 0x55, b + 0x55
    elif colour == 6:
        g = 0x55
    return r << 16 | g << 8 | b


def colours_of(frame):
    bright = 8 if frame["bright"] else 0
    return [rgbi(frame["background"])] + [rgbi(c + bright) for c in PALETTES[frame["palette"]]]


def digest(values):
    h = 14695981039346656037
    for v in values.tobytes():
        h = ((h ^ v) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return h


def main():
    video, trace = sys.argv[1], sys.argv[2]
    step = int(sys.argv[3]) if len(sys.argv) > 3 else 25
    frames = [e for e in map(json.loads, open(trace)) if e.get("event") == "frame"]
    decoder = subprocess.Popen(["ffmpeg", "-v", "error", "-i", video, "-f", "rawvideo", "-pix_fmt", "bgr0", "-"],
                               stdout=subprocess.PIPE)
    size = WIDTH * HEIGHT * 4
    checked = digests = bad = 0
    for number, frame in enumerate(frames):
        data = decoder.stdout.read(size)
        if len(data) < size:
            print(f"the recording ends after {number} frames; the trace has {len(frames)}")
            return 1
        pixels = np.frombuffer(data, dtype="<u4") & 0xFFFFFF  # 0x00RRGGBB
        colours = colours_of(frame)
        if not np.isin(pixels, colours).all():
            bad += 1
            print(f"frame {number}: a colour that is none of the frame's four")
        checked += 1
        if number % step == 0 and len(set(colours)) == 4:
            values = np.zeros(WIDTH * HEIGHT, dtype=np.uint8)
            for value, colour in enumerate(colours):
                values[pixels == colour] = value
            digests += 1
            if f"{digest(values):016x}" != frame["digest"]:
                bad += 1
                print(f"frame {number}: the pixel values differ from the frame buffer's")
    if decoder.stdout.read(1):
        print("the recording has more frames than the trace")
        bad += 1
    decoder.wait()
    print(f"{checked} frames in the palette's colours, {digests} pictures digest-checked, {bad} wrong")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
