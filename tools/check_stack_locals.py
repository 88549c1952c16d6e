#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Check that the code the show runs on its own stack owns nothing there.

usage: check_stack_locals.py [ROOT]

A checkpoint copies the show's stack as bytes and a seek puts it back over
whatever is there (machine/fiber.h). An object that owns memory and lives on
that stack across a frame boundary (a std::string, a std::vector, a
unique_ptr) would be freed once by the run that left it and again by the
run put back, or leak. A frame boundary can come in any service call, so the
scenes, the services and the scene entries (STACK_CODE below) hold no owning
standard type and allocate nothing, anywhere: a simple, strict rule that a
reader can check by eye. Comments and string literals are not read;
std::string_view, std::array and plain values are fine.

Each finding is reported as file:line with the line. Exit status: 0 clean,
1 findings, 2 bad usage.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_layers import SOURCE_EXTENSIONS, blank_comments  # noqa: E402

# What runs on the show's stack between two frames: folders, or single files.
STACK_CODE = (
    "scenes/",
    "services/",
    "show/entries/",
    "show/scene_entry.cpp",
    "show/sequence.cpp",
    "show/transition.cpp",
)

OWNING_TYPES = (
    "string", "wstring", "u8string", "u16string", "u32string", "basic_string",
    "vector", "deque", "list", "forward_list", "map", "multimap", "set", "multiset",
    "unordered_map", "unordered_multimap", "unordered_set", "unordered_multiset",
    "unique_ptr", "shared_ptr", "weak_ptr", "function", "any",
    "stringstream", "ostringstream", "istringstream", "fstream", "ofstream", "ifstream",
    "thread", "jthread",
)
OWNING_CALLS = ("make_unique", "make_shared", "to_string", "to_wstring", "getline")
FINDINGS = [
    (re.compile(r"\bstd\s*::\s*(" + "|".join(OWNING_TYPES) + r")\b(?!_view)"), "owning type std::{0}"),
    (re.compile(r"\bstd\s*::\s*(" + "|".join(OWNING_CALLS) + r")\b"), "std::{0} makes an owning value"),
    (re.compile(r"\b(new)\b"), "heap allocation with {0}"),
    (re.compile(r"\b(malloc|calloc|realloc|strdup|aligned_alloc)\s*\("), "heap allocation with {0}"),
    (re.compile(r"\busing\s+namespace\s+(std)\b"), "using namespace {0} hides owning types from this check"),
]


def stack_files(root):
    found = []
    for entry in STACK_CODE:
        path = os.path.join(root, entry)
        if entry.endswith("/"):
            for folder, dirs, names in os.walk(path):
                dirs.sort()
                for name in sorted(names):
                    if name.endswith(SOURCE_EXTENSIONS):
                        found.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
        elif os.path.isfile(path):
            found.append(entry)
    return found


def findings_in(text):
    """(line number, what) of every owning type or allocation in the code of `text`."""
    code = blank_comments(text)
    code = re.sub(r'"(?:[^"\\\n]|\\.)*"', lambda m: '"' + " " * (len(m.group(0)) - 2) + '"', code)
    found = []
    for pattern, what in FINDINGS:
        for m in pattern.finditer(code):
            found.append((code.count("\n", 0, m.start()) + 1, what.format(m.group(1))))
    return sorted(found)


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if len(argv) > 1 or (argv and argv[0].startswith("-")):
        print(__doc__.split("\n\n", 2)[1], file=sys.stderr)
        return 2
    root = os.path.realpath(argv[0] if argv else os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    if not os.path.isdir(root):
        print(f"stack locals: {root} is not a folder", file=sys.stderr)
        return 2
    files = stack_files(root)
    problems = 0
    for rel in files:
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        lines = text.splitlines()
        for line_no, what in findings_in(text):
            problems += 1
            print(f"{rel}:{line_no}: {what}: {lines[line_no - 1].strip()}")
    if problems:
        print(f"stack locals: {len(files)} files, {problems} owning value{'s' if problems > 1 else ''} "
              f"on the show's stack (a seek back would free {'them' if problems > 1 else 'it'} twice)")
        return 1
    print(f"stack locals: {len(files)} files, nothing on the show's stack owns memory")
    return 0


if __name__ == "__main__":
    sys.exit(main())
