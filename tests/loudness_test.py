#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The two speakers are equally loud: over the whole show --speaker cone has the
integrated loudness of --speaker exact at the same --volume within 0.5 LU; at the
default level both are near the -16 LUFS it is chosen for and both true peaks stay
under -1 dBTP. Measured by ffmpeg's EBU R128 meter, for both programs at the
default level and for vorlan at 70 % too.

    tests/loudness_test.py BUILD_DIR      (exit 77, a skip, when ffmpeg is missing)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

BUILD = "build"
SUMMARY_LOUDNESS = re.compile(r"Summary:.*?I:\s+(-?[0-9.]+|-inf) LUFS.*?Peak:\s+(-?[0-9.]+|-inf) dBFS", re.S)


def loudness(wav):
    """Integrated loudness (LUFS) and true peak (dBTP) of a WAV file."""
    run = subprocess.run(["ffmpeg", "-nostdin", "-nostats", "-hide_banner", "-i", wav, "-af", "ebur128=peak=true",
                          "-f", "null", "-"], capture_output=True, text=True, check=True)
    found = SUMMARY_LOUDNESS.search(run.stderr)
    if not found:
        raise AssertionError("no loudness summary from ffmpeg for %s:\n%s" % (wav, run.stderr[-2000:]))
    return float(found.group(1)), float(found.group(2))


def measure(program, volume, speaker, folder):
    wav = os.path.join(folder, "%s-%s-%s.wav" % (program, volume, speaker))
    level = [] if volume is None else ["--volume", str(volume)]
    subprocess.run([os.path.join(BUILD, program), "--headless", "--speaker", speaker, "--wav", wav] + level,
                   stdout=subprocess.DEVNULL, check=True)
    return loudness(wav)


class SpeakerLoudness(unittest.TestCase):
    def test_cone_is_as_loud_as_exact_and_keeps_its_peaks_under_full_scale(self):
        runs = [("vorlan", None), ("vorlan-alt", None), ("vorlan", 70)]  # None: the default level
        cases = [(program, volume, speaker) for program, volume in runs for speaker in ("exact", "cone")]
        with tempfile.TemporaryDirectory(prefix="vorlan-loudness-") as folder, ThreadPoolExecutor(len(cases)) as pool:
            figures = dict(zip(cases, pool.map(lambda case: measure(*case, folder), cases)))
        for program, volume in runs:
            (exact, exact_peak), (cone, cone_peak) = figures[(program, volume, "exact")], figures[(program, volume, "cone")]
            print("%s at %s: exact %.1f LUFS, true peak %.1f dBTP; cone %.1f LUFS, true peak %.1f dBTP"
                  % (program, "the default level" if volume is None else "%d %%" % volume, exact, exact_peak, cone, cone_peak))
            with self.subTest(program=program, volume=volume):
                self.assertLessEqual(abs(cone - exact), 0.5, "cone as loud as exact")
                if volume is None:
                    self.assertLess(abs(exact - (-16)), 1, "the default level puts the show near -16 LUFS")
                    self.assertLess(cone_peak, -1, "the cone's true peak under -1 dBTP")
                    self.assertLess(exact_peak, -1, "the exact speaker's true peak under -1 dBTP")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        BUILD = sys.argv.pop(1)
    if not shutil.which("ffmpeg"):
        print("no ffmpeg: skipped (tools/setup.sh installs it)")
        sys.exit(77)
    unittest.main(verbosity=2)
