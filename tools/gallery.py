#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The manual's pictures, all from the programs' own output.

    tools/gallery.py [BUILD_DIR]           # remake docs/ (default BUILD_DIR: build)
    tools/gallery.py BUILD_DIR --check     # exit 1 when a committed picture differs from what the program makes

Makes, from `vorlan --headless --snapshots` (and vorlan-alt's scene table):
  docs/gallery/S*.png      640x480 (4:3) with sharp pixels: each CGA pixel a 2 x 2 or 2 x 3 block
  docs/scenes.md           the scene list with each scene's length in both programs
  docs/speaker/*.png       (not with --check) the speaker's responses and spectrograms of tune 1, with sox

--check compares pixels, not bytes, so another zlib may pack the same picture differently.
Needs python3 with numpy (for the response plot) and sox; nothing else.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GALLERY = ["S0", "S7", "S8", "S12", "S16", "S19"]
TIMED = {"S3", "S4", "S7", "S8", "S9", "S10", "S11", "S19"}
# What each scene shows, in the show's order; its first words up to a ",", ";", ":" or
# " (" are the scene's chapter title in recordings (presenters/scene_titles.cpp).
SCENES = [
    ("S0", "opening screen: 23 text rows printed between colour changes; then the transition"),
    ("S1", "art screen of 20 rows, tune 1; then the transition"),
    ("S2", "the long message, a busy pause, tune 2; then the transition"),
    ("S3", "dot-pair sweep over the transition's band and bars"),
    ("S4", "greeting rows between two lines; one character orbits"),
    ("S5", "wipe: an erase sweep between the two lines"),
    ("S6", "a text row reprinted over a dot-pair sweep, after every step; tune 3"),
    ("S7", "five logo rows, tune 4; a chain of circles along a quarter ellipse"),
    ("S8", "credit line and closing greeting, the viewport's border; a dot-pair sweep"),
    ("S9", "dot-pair sweep in the cleared viewport"),
    ("S10", "dot-pair sweep in the cleared viewport"),
    ("S11", "dot-pair sweep in new colours over S10's picture; tune 1"),
    ("S12", "line web over S11's picture"),
    ("S13", "line nets over S12's picture"),
    ("S14", "orbiting text; tune 1"),
    ("S15", "orbiting text again; tune 1 again"),
    ("S16", "block-word screen: nine rows of block lettering"),
    ("S17", "random-tone finale"),
    ("S18", "closing letters THE and END (vorlan-alt: without clearing first)"),
    ("S19", "dot-pair sweep over the letters; the show ends"),
]
TUNE = (179.5, 188.8)  # seconds of vorlan's show: the start of S14, tune 1


# ---- PNG, as far as the snapshots and these pictures need it
def png_read(path):
    """(width, height, rows of palette indices or RGBA tuples, palette or None)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat, palette, alpha = 8, b"", None, None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert interlace == 0 and colour in (3, 6) and (colour == 3 or depth == 8), path
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, length, 3)]
        elif kind == b"tRNS":
            alpha = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    channels = 4 if colour == 6 else 1
    line = (width * channels * depth + 7) // 8
    step = max(1, channels * depth // 8)
    rows, previous, at = [], bytearray(line), 0
    for _ in range(height):
        kind, row = raw[at], bytearray(raw[at + 1:at + 1 + line])
        at += 1 + line
        for i in range(line):
            a = row[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = row
        if colour == 6:
            rows.append([tuple(row[x * 4:x * 4 + 4]) for x in range(width)])
        else:
            per = 8 // depth
            rows.append([(row[x // per] >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1) for x in range(width)])
    if palette and alpha:
        palette = [p + (alpha[i] if i < len(alpha) else 255,) for i, p in enumerate(palette)]
    return width, height, rows, palette


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png_write_indexed(path, rows, palette):
    """An 8-bit palette PNG; palette entries (r, g, b)."""
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    body = png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
    body += png_chunk(b"PLTE", b"".join(bytes(p[:3]) for p in palette))
    body += png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b"")
    with open(path + ".part", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + body)
    os.replace(path + ".part", path)


def sharp_scale(rows, width, height):
    """Nearest neighbour: every output pixel the source pixel it lies on."""
    src_h, src_w = len(rows), len(rows[0])
    return [[rows[y * src_h // height][x * src_w // width] for x in range(width)] for y in range(height)]


def pixels_of(path):
    width, height, rows, palette = png_read(path)
    return width, height, [[palette[i][:3] + ((palette[i] + (255,))[3],) for i in row] for row in rows]


# ---- the programs
def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"gallery: {' '.join(command)} failed ({result.returncode}): {result.stderr.strip()}")
    return result.stdout


def scene_lengths(table):
    """{"S0": ("14.042", frames or ""), ...} from the headless scene table."""
    lengths = {}
    for line in table.splitlines():
        m = re.match(r"^(S\d+)\s+([\d.]+)\s+([\d.]+)\s*(\d*)\s*$", line)
        if m:
            lengths[m.group(1)] = (m.group(3), m.group(4))
        m = re.match(r"^total\s+([\d.]+)\s*$", line)
        if m:
            lengths["total"] = (m.group(1), "")
    return lengths


def make_pictures(build, out_root):
    """Writes the gallery under out_root; returns the files written, relative to it."""
    with tempfile.TemporaryDirectory() as shots:
        run([os.path.join(build, "vorlan"), "--headless", "--snapshots", shots])
        written = []
        os.makedirs(os.path.join(out_root, "docs", "gallery"), exist_ok=True)
        for scene in GALLERY:
            _, _, rows, palette = png_read(os.path.join(shots, scene + ".png"))
            name = os.path.join("docs", "gallery", scene + ".png")
            png_write_indexed(os.path.join(out_root, name), sharp_scale(rows, 640, 480), palette)
            written.append(name)
    return written


def scene_list(build):
    main = scene_lengths(run([os.path.join(build, "vorlan"), "--headless"]))
    alt = scene_lengths(run([os.path.join(build, "vorlan-alt"), "--headless"]))
    lines = [
        "# The scenes",
        "",
        "Made by `tools/gallery.py` from both programs' `--headless` scene tables: lengths in",
        "seconds of show time at the default speed with no key pressed (frames for the timed",
        "scenes). A key press ends only a timed scene, after its current frame; in the other",
        "scenes keys wait in the keyboard buffer for the next timed scene's test.",
        "",
        "| scene | what it shows | vorlan s | vorlan-alt s | a key ends it |",
        "|---|---|---:|---:|---|",
    ]
    for scene, what in SCENES:
        def cell(lengths):
            seconds, frames = lengths.get(scene, ("?", ""))
            if not frames:
                return seconds
            return seconds + (" (one pass)" if scene == "S7" else f" ({frames} frames)")
        key = "yes (timed)" if scene in TIMED else "no"
        lines.append(f"| {scene} | {what} | {cell(main)} | {cell(alt)} | {key} |")
    lines += ["", f"Whole show: vorlan {main['total'][0]} s, vorlan-alt {alt['total'][0]} s.", ""]
    gallery = " ".join(f"![{s}](gallery/{s}.png)" for s in GALLERY)
    lines += ["Pictures (640x480, each CGA pixel a sharp block):", "", gallery, ""]
    return "\n".join(lines)


def response_plot(exact, cone, path):
    """Both outputs' response, measured: the cone's spectrum over the exact one's, from the
    whole show (Welch averages), on a log frequency axis 50 Hz .. 20 kHz, +10 .. -40 dB."""
    import numpy as np

    def spectrum(wav):
        data = open(wav, "rb").read()
        at = data.index(b"data") + 8
        x = np.frombuffer(data[at:], dtype="<i2").astype(np.float64)
        n = 4096
        frames = len(x) // n
        w = np.hanning(n)
        blocks = x[: frames * n].reshape(frames, n) * w
        return (np.abs(np.fft.rfft(blocks, axis=1)) ** 2).mean(axis=0)

    e, c = spectrum(exact), spectrum(cone)
    freqs = np.fft.rfftfreq(4096, 1 / 48000)
    width, height, left, top = 800, 400, 40, 20
    plot_w, plot_h = width - 2 * left, height - 2 * top
    colours = [(255, 255, 255), (200, 200, 200), (0, 0, 0), (0, 90, 200), (200, 30, 30)]
    rows = [[0] * width for _ in range(height)]

    def x_of(f):
        return left + int(round((np.log10(f) - np.log10(50)) / (np.log10(20000) - np.log10(50)) * plot_w))

    def y_of(db):
        return top + int(round((10 - db) / 50 * plot_h))

    for f in [50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000]:
        for y in range(top, top + plot_h + 1):
            rows[y][x_of(f)] = 1
    for db in range(10, -41, -10):
        for x in range(left, left + plot_w + 1):
            rows[y_of(db)][x] = 2 if db == 0 else 1
    usable = (freqs >= 50) & (e > e.max() * 1e-7)
    for colour, db in [(3, np.zeros_like(freqs)), (4, 10 * np.log10(np.maximum(c, 1e-30) / np.maximum(e, 1e-30)))]:
        last = None
        for f, v in zip(freqs[usable], db[usable]):
            point = (x_of(f), y_of(float(np.clip(v, -40, 10))))
            if last:
                steps = max(abs(point[0] - last[0]), abs(point[1] - last[1]), 1)
                for s in range(steps + 1):
                    px = last[0] + (point[0] - last[0]) * s // steps
                    py = last[1] + (point[1] - last[1]) * s // steps
                    for dy in (0, 1):
                        rows[min(py + dy, height - 1)][px] = colour
            last = point
    png_write_indexed(path, rows, colours)


def speaker_pictures(build, out_root):
    folder = os.path.join(out_root, "docs", "speaker")
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        wavs = {}
        for speaker in ("exact", "cone"):
            wavs[speaker] = os.path.join(work, speaker + ".wav")
            run([os.path.join(build, "vorlan"), "--headless", "--speaker", speaker, "--wav", wavs[speaker]])
            run(["sox", wavs[speaker], "-n", "trim", str(TUNE[0]), "=" + str(TUNE[1]), "rate", "24k",
                 "spectrogram", "-x", "800", "-y", "257", "-z", "90", "-t", f"tune 1 (S14), --speaker {speaker}",
                 "-o", os.path.join(folder, f"tune1-{speaker}.png")])
        response_plot(wavs["exact"], wavs["cone"], os.path.join(folder, "response.png"))


def main():
    args = [a for a in sys.argv[1:] if a != "--check"]
    check = "--check" in sys.argv[1:]
    build = os.path.abspath(args[0] if args else os.path.join(ROOT, "build"))
    if not os.access(os.path.join(build, "vorlan"), os.X_OK):
        sys.exit(f"gallery: no {build}/vorlan: build first")
    if not check:
        for name in make_pictures(build, ROOT):
            print("wrote", name)
        with open(os.path.join(ROOT, "docs", "scenes.md"), "w") as f:
            f.write(scene_list(build))
        print("wrote docs/scenes.md")
        speaker_pictures(build, ROOT)
        print("wrote docs/speaker/tune1-exact.png, tune1-cone.png, response.png")
        return 0
    with tempfile.TemporaryDirectory() as fresh:
        differ = []
        for name in make_pictures(build, fresh):
            committed = os.path.join(ROOT, name)
            if not os.path.exists(committed) or pixels_of(committed) != pixels_of(os.path.join(fresh, name)):
                differ.append(name)
        expected = scene_list(build)
        listed = os.path.join(ROOT, "docs", "scenes.md")
        if not os.path.exists(listed) or open(listed).read() != expected:
            differ.append("docs/scenes.md")
    if differ:
        print("gallery: these differ from what the program makes now (run tools/gallery.py to remake them):")
        for name in differ:
            print("  " + name)
        return 1
    print("gallery: the pictures and the scene list are what the program makes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
