#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every picture the README and docs/*.md embed whose caption names a scene shows that scene.

    tests/readme_pictures_test.py BUILD_DIR [MARKDOWN ...]   (default: README.md and docs/*.md)

A picture (markdown's ![alt](path) or HTML's <img src alt>) has for its caption its
alt text and, when the picture stands alone or in a row of pictures in a paragraph
of their own, the paragraph right after it. A caption that
names a scene (S0 .. S19) must name only the scene its picture shows (in a row, each
picture's alt text names its own, and the paragraph only those). Then:
  - the picture's file name names the same scene (docs/gallery/S7.png, docs/crt/S14-...);
  - the picture looks more like that scene's snapshot than like any other scene's:
    cut into its 4:3 panels (a pair side by side is two), each panel is brought to
    320x200 by block means and compared with every `--headless --snapshots` picture
    by correlation, so a tube's darker, striped copy still finds its scene. The
    snapshots are vorlan-alt's when the caption names vorlan-alt, else vorlan's.
Pictures whose captions name no scene (plots, the web page's screens) are skipped.
PNGs are read with libpng, which the build uses; nothing else is needed.
"""
import ctypes
import ctypes.util
import functools
import glob
import operator
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build")
MARKDOWN = []
SCENES = [f"S{n}" for n in range(20)]
SCENE_WORD = re.compile(r"(?<![A-Za-z0-9])S(1[0-9]|[0-9])(?![0-9])")
IMAGE = re.compile(r"!\[([^\]]*)\]\(([^)\s]+)\)")
HTML_IMAGE = re.compile(r"<img\b[^>]*>", re.IGNORECASE)
HTML_ATTRIBUTE = re.compile(r'(\w+)\s*=\s*"([^"]*)"')
FRAME_W, FRAME_H = 320, 200


# ---- captions
def blocks_of(text):
    """The markdown's paragraphs (lists of lines), code blocks left out."""
    blocks, current, fenced = [], [], False
    for line in text.splitlines():
        if line.lstrip().startswith("```"):
            fenced = not fenced
            if current:
                blocks.append(current)
            current = []
            continue
        if fenced or line.startswith("    ") and not current:
            continue
        if not line.strip():
            if current:
                blocks.append(current)
            current = []
        else:
            current.append(line)
    if current:
        blocks.append(current)
    return blocks


def scenes_named(text):
    return sorted({"S" + m.group(1) for m in SCENE_WORD.finditer(text)}, key=lambda s: int(s[1:]))


def images_in(text):
    """[(alt, path)] of markdown's ![alt](path) and HTML's <img src alt>, in their order."""
    found = [(m.start(), m.group(1), m.group(2)) for m in IMAGE.finditer(text)]
    for m in HTML_IMAGE.finditer(text):
        attributes = {k.lower(): v for k, v in HTML_ATTRIBUTE.findall(m.group(0))}
        if "src" in attributes:
            found.append((m.start(), attributes.get("alt", ""), attributes["src"]))
    return [(alt, path) for _, alt, path in sorted(found)]


def without_images(text):
    return re.sub(r"</?p\b[^>]*>", "", HTML_IMAGE.sub("", IMAGE.sub("", text)), flags=re.IGNORECASE)


def pictures_of(text):
    """[(path, caption, scene or None, problem or None)] for every embedded picture."""
    pictures = []
    blocks = blocks_of(text)
    for at, block in enumerate(blocks):
        joined = "\n".join(block)
        images = images_in(joined)
        if not images:
            continue
        only_images = not without_images(joined).strip()
        follows = blocks[at + 1] if at + 1 < len(blocks) else []
        is_caption = only_images and follows and not re.match(r"\s*([#|>*-]|!\[|\d+\.)", follows[0])
        line = " ".join(follows) if is_caption else ""
        alt_scenes = [scenes_named(alt) for alt, _ in images]
        line_scenes = scenes_named(line)
        for (alt, path), own in zip(images, alt_scenes):
            caption = (alt + " | " + line) if line else alt
            if len(images) == 1:
                named, problem = scenes_named(alt + " " + line), None
            else:
                named = own
                problem = None
                stray = [s for s in line_scenes if s not in sum(alt_scenes, [])]
                if stray:
                    problem = f"the row's caption names {', '.join(stray)}, which none of its pictures shows"
                if line_scenes and not own:
                    problem = "in a row of pictures under a caption naming scenes, its alt text names none"
            if not named and not problem:
                pictures.append((path, caption, None, None))
                continue
            if len(named) > 1:
                problem = f"the caption names {', '.join(named)}: a caption names only its picture's scene"
            pictures.append((path, caption, named[0] if named else None, problem))
    return pictures


def scene_of_file_name(path):
    named = scenes_named(os.path.basename(path))
    return named[0] if len(named) == 1 else None


# ---- pictures, through libpng's simplified reading
class PngImage(ctypes.Structure):
    _fields_ = [("opaque", ctypes.c_void_p), ("version", ctypes.c_uint32), ("width", ctypes.c_uint32),
                ("height", ctypes.c_uint32), ("format", ctypes.c_uint32), ("flags", ctypes.c_uint32),
                ("colormap_entries", ctypes.c_uint32), ("warning_or_error", ctypes.c_uint32),
                ("message", ctypes.c_char * 64)]


PNG_IMAGE_VERSION, PNG_FORMAT_RGB = 1, 2
_libpng = None


def libpng():
    global _libpng
    if _libpng is None:
        _libpng = ctypes.CDLL(ctypes.util.find_library("png16") or "libpng16.so.16")
        _libpng.png_image_begin_read_from_file.argtypes = [ctypes.POINTER(PngImage), ctypes.c_char_p]
        _libpng.png_image_finish_read.argtypes = [ctypes.POINTER(PngImage), ctypes.c_void_p, ctypes.c_void_p,
                                                  ctypes.c_int32, ctypes.c_void_p]
        _libpng.png_image_free.argtypes = [ctypes.POINTER(PngImage)]
    return _libpng


def read_rgb(path):
    """(width, height, bytes of RGB rows)."""
    image = PngImage(version=PNG_IMAGE_VERSION)
    if not libpng().png_image_begin_read_from_file(ctypes.byref(image), os.fsencode(path)):
        raise OSError(f"{path}: {image.message.decode(errors='replace')}")
    image.format = PNG_FORMAT_RGB
    buffer = ctypes.create_string_buffer(image.width * image.height * 3)
    if not libpng().png_image_finish_read(ctypes.byref(image), None, buffer, 0, None):
        message = image.message.decode(errors="replace")
        libpng().png_image_free(ctypes.byref(image))
        raise OSError(f"{path}: {message}")
    return image.width, image.height, buffer.raw


def panels(width, height):
    """The 4:3 pictures side by side in a picture: [(x0, panel width)]."""
    count = max(1, round(width * 3 / (height * 4)))
    return [(i * width // count, width // count) for i in range(count)]


def block_means(rgb, width, height, x0, panel_width, y0=0, panel_height=None):
    """The panel (rows y0 .. y0 + panel_height, default all) at 320x200: three
    channel lists, each cell the mean of the pixels on it."""
    panel_height = height - y0 if panel_height is None else panel_height
    bounds = [-(-cx * panel_width // FRAME_W) for cx in range(FRAME_W + 1)]
    row_bounds = [y0 + -(-cy * panel_height // FRAME_H) for cy in range(FRAME_H + 1)]
    channels = [[], [], []]
    for cy in range(FRAME_H):
        rows = range(row_bounds[cy], row_bounds[cy + 1])
        for c in range(3):
            column_sums = [0] * panel_width
            for y in rows:
                start = (y * width + x0) * 3 + c
                column_sums = list(map(operator.add, column_sums, rgb[start:start + panel_width * 3:3]))
            channels[c] += [sum(column_sums[bounds[cx]:bounds[cx + 1]]) / ((bounds[cx + 1] - bounds[cx]) * len(rows))
                            for cx in range(FRAME_W)]
    return channels


def centred(channels):
    """Each channel about its own mean, and the whole's length: what a correlation needs of a picture."""
    out = []
    for values in channels:
        mean = sum(values) / len(values)
        out.append([v - mean for v in values])
    return out, sum(sum(map(operator.mul, v, v)) for v in out) ** 0.5


def correlation(a, b):
    """Pearson's over the three channels of two centred pictures."""
    (a, length_a), (b, length_b) = a, b
    if not length_a or not length_b:
        return 0.0
    return sum(sum(map(operator.mul, x, y)) for x, y in zip(a, b)) / (length_a * length_b)


_snapshots = {}


def snapshots(program):
    """{"S0": (channels, RGB bytes), ...} of the program's own snapshots."""
    if program not in _snapshots:
        with tempfile.TemporaryDirectory() as shots:
            subprocess.run([os.path.join(BUILD, program), "--headless", "--snapshots", shots],
                           check=True, stdout=subprocess.DEVNULL)
            _snapshots[program] = {}
            for scene in SCENES:
                width, height, rgb = read_rgb(os.path.join(shots, scene + ".png"))
                assert (width, height) == (FRAME_W, FRAME_H), scene
                _snapshots[program][scene] = (centred(block_means(rgb, width, height, 0, width)), rgb)
    return _snapshots[program]


@functools.lru_cache(maxsize=None)
def likeness(path, program):
    """For each panel, {scene: correlation with its snapshot}."""
    width, height, rgb = read_rgb(path)
    shots = snapshots(program)
    found = []
    for x0, panel_width in panels(width, height):
        # The whole panel, and its middle 90 % each way: a tube's picture inside its overscan border.
        inner_x, inner_y = panel_width // 20, height // 20
        tries = [centred(block_means(rgb, width, height, x0, panel_width)),
                 centred(block_means(rgb, width, height, x0 + inner_x, panel_width - 2 * inner_x, inner_y, height - 2 * inner_y))]
        found.append({s: max(correlation(means, shots[s][0]) for means in tries) for s in SCENES})
    return found


def picture_faults(markdown_path, picture):
    """What is wrong with one captioned picture: [] when its caption tells the truth."""
    path, caption, scene, problem = picture
    faults = [problem] if problem else []
    file = os.path.join(os.path.dirname(markdown_path), path)
    if not os.path.isfile(file):
        return faults + [f"no file {path}"]
    if not problem and scene_of_file_name(path) != scene:
        faults.append(f"the caption names {scene}, the file name {scene_of_file_name(path) or 'no scene'}")
    program = "vorlan-alt" if "vorlan-alt" in caption else "vorlan"
    shots = snapshots(program)
    for panel, alike in enumerate(likeness(os.path.realpath(file), program)):
        best = max(alike, key=alike.get)
        if problem or not scene:
            faults.append(f"panel {panel + 1} looks most like {program}'s {best} ({alike[best]:.3f})")
            continue
        # A scene that draws nothing (S17) leaves the same snapshot as the one before: those tie.
        rivals = [s for s in SCENES if s != scene and shots[s][1] != shots[scene][1] and alike[s] >= alike[scene]]
        if rivals:
            faults.append(f"panel {panel + 1} looks most like {program}'s {best} ({alike[best]:.3f}), "
                          f"{scene} only {alike[scene]:.3f}")
    return faults


# ---- the rule for captions, on small cases
class CaptionRule(unittest.TestCase):
    def test_scenes_captions_name(self):
        cases = [
            # markdown, [(path, scene, problem starts with)]
            ("![S7](a/S7.png)", [("a/S7.png", "S7", None)]),
            ("![the logo](a/S7.png)\n\nS7's logo rows, then its circles.", [("a/S7.png", "S7", None)]),
            ("![plot](p.png)\n\nThe cone's response.", [("p.png", None, None)]),
            ("![x](c.png)\n\nAimed at S14, so this is S13's nets over S12's web.",
             [("c.png", "S12", "the caption names S12, S13, S14")]),
            ("![S15](c.png)\n\nS16 comes next.", [("c.png", "S15", "the caption names S15, S16")]),
            ("![S0](S0.png) ![S7](S7.png)\n\nS0 and S7, sharp.", [("S0.png", "S0", None), ("S7.png", "S7", None)]),
            ("![S0](S0.png) ![S7](S7.png)\n\nS0, S7 and S8.",
             [("S0.png", "S0", "the row's caption names S8"), ("S7.png", "S7", "the row's caption names S8")]),
            ("![a](S0.png) ![S7](S7.png)\n\nS0 and S7.",
             [("S0.png", None, "in a row of pictures"), ("S7.png", "S7", "the row's caption names S0")]),
            ("![S1](S1.png)\n\n## S2 next", [("S1.png", "S1", None)]),  # a heading is no caption
            ("    build/vorlan ![S3](S3.png)\n\ntext", []),  # code is no picture
            ("```\n![S3](S3.png)\n```\n\nS4", []),
            ("Text with S10 and ![S11 here](x-S11.png) inline.", [("x-S11.png", "S11", None)]),
            ("![S1 and S10](S1.png)", [("S1.png", "S1", "the caption names S1, S10")]),
            ("![S19-transition](S19.png)\n\nS190 is no scene.", [("S19.png", "S19", None)]),
            ('<p><img src="S0.png" alt="S0 here" width="49%"> <img alt="the logo" src="S7.png"></p>\n\nS0 and S7.',
             [("S0.png", "S0", "the row's caption names S7"), ("S7.png", None, "in a row of pictures")]),
            ('<img src="S0.png" alt="x">\n\nS1 is next.', [("S0.png", "S1", None)]),
        ]
        for markdown, expected in cases:
            with self.subTest(markdown=markdown):
                got = [(path, scene, problem) for path, _, scene, problem in pictures_of(markdown)]
                self.assertEqual([(p, s) for p, s, _ in got], [(p, s) for p, s, _ in expected])
                for (_, _, problem), (_, _, start) in zip(got, expected):
                    if start is None:
                        self.assertIsNone(problem)
                    else:
                        self.assertTrue(problem and problem.startswith(start), problem)

    def test_file_names_name_scenes(self):
        for name, scene in [("docs/gallery/S7.png", "S7"), ("docs/crt/S14-sharp-vs-crt.png", "S14"),
                            ("docs/S1/S15-x.png", "S15"), ("recording-crt-curved.png", None),
                            ("S0-S7.png", None), ("tune1.png", None)]:
            with self.subTest(name=name):
                self.assertEqual(scene_of_file_name(name), scene)

    def test_panels_of_pictures(self):
        for size, expected in [((640, 480), [(0, 640)]), ((1920, 720), [(0, 960), (960, 960)]),
                               ((800, 600), [(0, 800)]), ((320, 200), [(0, 320)])]:
            with self.subTest(size=size):
                self.assertEqual(panels(*size), expected)

    def test_block_means_average_each_cell(self):
        # 640x400 of four quadrants in four colours: each 320x200 cell is one 2x2 block, one colour.
        width, height = 640, 400
        colours = [(10, 20, 30), (200, 0, 0), (0, 200, 0), (5, 5, 250)]
        rgb = bytes(v for y in range(height) for x in range(width)
                    for v in colours[(y >= height // 2) * 2 + (x >= width // 2)])
        means = block_means(rgb, width, height, 0, width)
        for (cx, cy), colour in [((0, 0), colours[0]), ((319, 0), colours[1]), ((0, 199), colours[2]),
                                 ((319, 199), colours[3]), ((159, 99), colours[0]), ((160, 100), colours[3])]:
            with self.subTest(cell=(cx, cy)):
                self.assertEqual(tuple(means[c][cy * FRAME_W + cx] for c in range(3)), colour)


# ---- the manual's own pictures
class ManualPictures(unittest.TestCase):
    def test_every_captioned_picture_shows_its_scene(self):
        checked = 0
        for markdown in MARKDOWN:
            with open(markdown, encoding="utf-8") as f:
                text = f.read()
            for picture in pictures_of(text):
                path, _, scene, problem = picture
                if scene is None and not problem:
                    continue
                checked += 1
                with self.subTest(file=os.path.relpath(markdown, ROOT), picture=path, scene=scene):
                    faults = picture_faults(markdown, picture)
                    if faults:
                        self.fail("; ".join(faults))
        self.assertGreater(checked, 0, "no picture's caption names a scene: is the parsing broken?")


if __name__ == "__main__":
    args = sys.argv[1:]
    if args and not args[0].startswith("-"):
        BUILD = os.path.abspath(args.pop(0))
    files = [a for a in args if not a.startswith("-")]
    MARKDOWN = [os.path.abspath(f) for f in files] or \
        [os.path.join(ROOT, "README.md")] + sorted(glob.glob(os.path.join(ROOT, "docs", "*.md")))
    unittest.main(argv=[sys.argv[0]] + [a for a in args if a.startswith("-")], verbosity=2)
