#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A lossless recording against the show's own frames: decodes the .mkv with
ffmpeg, lays its pictures back onto the show's frames by their timestamps (a
repeated picture is stored once and lasts longer) and checks, frame by frame,
that every pixel has one of the frame's four displayed colours, that the frames
one picture stands for all have one picture digest in the trace, and, on every
STEP-th frame whose four colours differ, that the pixel values read back give
that digest.

    build/vorlan --record show.mkv --trace show.jsonl --trace-frames
    tools/check_recording.py show.mkv show.jsonl [STEP]      (default STEP 25)
"""
import json
import subprocess
import sys

import numpy as np

WIDTH, HEIGHT = 320, 200
PALETTES = ((2, 4, 6), (3, 5, 7))
FRAME_RATE = 1193182 / 19912  # the CGA's frames, about 59.92 a second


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


def picture_spans(video):
    """The show frames each stored picture covers: [(first, end), ...], from the
    packets' start and duration (Matroska keeps milliseconds, well inside a frame)."""
    listing = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                              "packet=pts_time,duration_time", "-of", "csv=p=0", video],
                             check=True, capture_output=True, text=True).stdout
    spans = []
    for line in listing.split():
        start, duration = (float(field) for field in line.split(",")[:2])
        first = round(start * FRAME_RATE)
        spans.append((first, first + max(1, round(duration * FRAME_RATE))))
    for (_, end), (first, _) in zip(spans, spans[1:]):
        if first < end:
            raise SystemExit(f"pictures overlap at frame {first}")
    # A picture lasts until the next one starts, whatever its stored duration says.
    return [(first, spans[i + 1][0] if i + 1 < len(spans) else end) for i, (first, end) in enumerate(spans)]


def main():
    video, trace = sys.argv[1], sys.argv[2]
    step = int(sys.argv[3]) if len(sys.argv) > 3 else 25
    frames = [e for e in map(json.loads, open(trace)) if e.get("event") == "frame"]
    spans = picture_spans(video)
    if not spans or spans[0][0] != 0:
        print("the recording does not start with the trace's first frame")
        return 1
    decoder = subprocess.Popen(["ffmpeg", "-v", "error", "-i", video, "-map", "0:v:0", "-fps_mode", "passthrough",
                                "-f", "rawvideo", "-pix_fmt", "bgr0", "-"], stdout=subprocess.PIPE)
    size = WIDTH * HEIGHT * 4
    checked = digests = bad = 0
    for first, end in spans:
        data = decoder.stdout.read(size)
        if len(data) < size:
            print(f"the recording ends after {checked} frames; the trace has {len(frames)}")
            return 1
        pixels = np.frombuffer(data, dtype="<u4") & 0xFFFFFF  # 0x00RRGGBB
        if end > len(frames):
            print(f"the recording lasts {end} frames; the trace has {len(frames)}")
            return 1
        values = None
        for number in range(first, end):
            frame = frames[number]
            colours = colours_of(frame)
            if not np.isin(pixels, colours).all():
                bad += 1
                print(f"frame {number}: a colour that is none of the frame's four")
            if frame["digest"] != frames[first]["digest"]:
                bad += 1
                print(f"frame {number}: a new picture in the trace, but the recording repeats frame {first}'s")
            checked += 1
            if number % step == 0 and len(set(colours)) == 4:
                if values is None:
                    values = np.zeros(WIDTH * HEIGHT, dtype=np.uint8)
                    for value, colour in enumerate(colours):
                        values[pixels == colour] = value
                digests += 1
                if f"{digest(values):016x}" != frame["digest"]:
                    bad += 1
                    print(f"frame {number}: the pixel values differ from the frame buffer's")
    if decoder.stdout.read(1):
        print("the recording has more pictures than its timestamps say")
        bad += 1
    decoder.wait()
    if checked != len(frames):
        print(f"the recording covers {checked} frames; the trace has {len(frames)}")
        bad += 1
    print(f"{checked} frames in {len(spans)} pictures in the palette's colours, "
          f"{digests} pictures digest-checked, {bad} wrong")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
