#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The manual page against the program it describes.

    manual_test.py PROGRAM SOURCE_DIR BUILT_PAGE

BUILT_PAGE is the page as the build makes it (vorlan.1.gz, from the template
packaging/vorlan.1.in). It must render without a warning, carry the program's
own version, and describe every option, window key, exit status and variable of
the environment that the program knows.
"""
import argparse
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import unittest

ARGS = None


def program_output(*options):
    return subprocess.run([ARGS.program, *options], capture_output=True, text=True, check=True).stdout


def page_source():
    with gzip.open(ARGS.page, "rt") as f:
        return f.read()


def sections(source):
    """{heading: its roff text} of the page, \\- read as a plain hyphen."""
    parts = re.split(r"^\.SH +(.*)$", source.replace("\\-", "-"), flags=re.M)
    return {heading.strip('"'): text for heading, text in zip(parts[1::2], parts[2::2])}


class Built(unittest.TestCase):
    def test_version_is_the_programs_and_nothing_is_left_to_fill(self):
        source = page_source()
        version = program_output("--version").split()[-1]
        title = re.search(r'^\.TH VORLAN 1 "(\d{4}-\d\d-\d\d)" "vorlan ([^"]+)"', source, re.M)
        self.assertIsNotNone(title, "a .TH line with a date and the version")
        self.assertEqual(title.group(2), version)
        self.assertNotRegex(source, r"@[A-Z_]+@")

    def test_renders_without_warnings(self):
        if not shutil.which("man"):
            self.skipTest("man is not installed")
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")
        done = subprocess.run(["man", "--warnings", "-l", ARGS.page], capture_output=True, text=True, env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "", "man --warnings")
        text = re.sub(r".\x08", "", done.stdout)  # overstrikes, if man kept them
        for heading in ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "EXIT STATUS", "ENVIRONMENT", "FILES",
                        "EXAMPLES", "AUTHORS", "REPORTING BUGS", "COPYRIGHT", "SEE ALSO"]:
            self.assertRegex(text, r"(?m)^" + heading + "$")
        self.assertFalse([line for line in text.splitlines() if len(line) > 80], "lines wider than MANWIDTH")


class Described(unittest.TestCase):
    """What the program knows, the page says."""

    @classmethod
    def setUpClass(cls):
        cls.help = program_output("--help")
        cls.source = page_source()
        cls.sections = sections(cls.source)

    def test_every_option_of_help(self):
        options = set(re.findall(r"^\s+(?:-\w,)?(--[a-z][a-z-]*)", self.help, re.M))
        self.assertGreater(len(options), 20)
        described = self.sections["OPTIONS"]
        for option in options:
            self.assertRegex(described, r"(?m)^\.(B|BR|BI) (.* )?" + re.escape(option) + r"( |$)", option)

    def test_every_window_key_of_help(self):
        if "Keys in the window" not in self.help:
            self.skipTest("this build has no window")
        # Each line of the listing: the keys in a column 14 wide, then what they do.
        listing = self.help.split("Keys in the window")[1].split("\n\n")[0].splitlines()[1:]
        keys = [key for line in listing if not line.startswith("  any other") for key in line[2:16].split()]
        self.assertGreaterEqual(len(keys), 9, listing)
        described = self.sections["KEYS"]
        for key in keys:
            self.assertIn(key, described)

    def test_every_exit_status_of_help(self):
        statuses = re.findall(r"^  (\d+|128\+N) ", self.help.split("Exit status:")[1], re.M)
        self.assertEqual(statuses, ["0", "1", "2", "3", "128+N"])
        described = re.findall(r"^\.TP\n\.BI? (\S+)", self.sections["EXIT STATUS"], re.M)
        self.assertEqual([s.replace(" N", "N") for s in described], ["0", "1", "2", "3", "128+"])

    def test_every_variable_the_sources_read(self):
        sources = [path for pattern in ("app", "presenters", "show", "services", "machine", "devices", "units")
                   for path in glob.glob(os.path.join(ARGS.source_dir, pattern, "**", "*.[ch]*"), recursive=True)]
        read = set()
        for path in sources:
            with open(path, errors="replace") as f:
                read |= set(re.findall(r'getenv\("([A-Z_]+)"\)', f.read()))
        self.assertTrue({"VORLAN_WINDOW_SWAP", "SDL_VIDEODRIVER"} <= read, "the getenv calls of the window")
        described = set(re.findall(r"^\.BR? ([A-Z_]+)", self.sections["ENVIRONMENT"], re.M))
        self.assertLessEqual(read, described)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("source_dir")
    parser.add_argument("page")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
