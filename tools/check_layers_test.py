#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tests of check_layers.py on small trees built in a temporary folder."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")


def can_write_call_graphs():
    gxx = shutil.which("g++")
    if not gxx:
        return False
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "t.cpp")
        with open(src, "w") as f:
            f.write("int f() { return 0; }\n")
        done = subprocess.run([gxx, "-c", src, "-o", os.path.join(tmp, "t.o"), "-fcallgraph-info",
                               "-dumpdir", tmp + os.sep, "-dumpbase", "t"], capture_output=True)
        return done.returncode == 0 and os.path.isfile(os.path.join(tmp, "t.ci"))


class Tree:
    """A throwaway repository: {relative path: text}."""

    def __init__(self, files):
        self._tmp = tempfile.TemporaryDirectory(prefix="check_layers_test.")
        self.root = self._tmp.name
        for rel, text in files.items():
            path = os.path.join(self.root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._tmp.cleanup()

    def listing(self):
        return sorted(os.path.relpath(os.path.join(d, n), self.root)
                      for d, _, names in os.walk(self.root) for n in names)

    def check(self, *args):
        done = subprocess.run([sys.executable, TOOL, self.root, *args], capture_output=True, text=True)
        return done.returncode, done.stdout, done.stderr


class IncludeGraph(unittest.TestCase):
    def test_two_file_circle_is_reported_with_its_include_lines(self):
        with Tree({
            "devices/a.h": '#pragma once\n#include "b.h"\n',             # relative to its folder
            "devices/a.cpp": '#include "devices/a.h"\n',
            "devices/b.h": '#pragma once\n\n#include "devices/a.h"\n',
        }) as tree:
            rc, out, _ = tree.check()
        self.assertEqual(rc, 1, out)
        self.assertIn("circle in the include graph: 2 units: devices/a devices/b", out)
        self.assertIn('devices/a -> devices/b: devices/a.h:2  #include "b.h"', out)
        self.assertIn('devices/b -> devices/a: devices/b.h:3  #include "devices/a.h"', out)

    def test_clean_tree_passes(self):
        # Each unit's .h and .cpp are one unit; includes that are commented
        # out, inside a raw string, or in unchecked folders make no edge.
        with Tree({
            "units/time.h": "#pragma once\n",
            "devices/screen.h": '#pragma once\n#include "units/time.h"\n',
            "devices/screen.cpp": (
                '#include "devices/screen.h"\n'
                '// #include "machine/machine.h"\n'
                '/* not now:\n#include "machine/machine.h"\n*/\n'
                'const char* s = R"x(\n#include "machine/machine.h"\n)x";\n'
                "int n = 1'000;\n"
                '#include "units/time.h"\n'),
            "machine/machine.h": '#pragma once\n#include "devices/screen.h"\n',
            "machine/machine.cpp": '#include "machine/machine.h"\n#include "tests/helper.h"\n',
            "tests/helper.h": '#include "machine/machine.h"\n',
            "tests/t.cpp": '#include "machine/machine.h"\n#include "units/time.h"\n',
            "build/units/x.h": '#include "machine/machine.h"\n',
        }) as tree:
            rc, out, _ = tree.check()
        self.assertEqual(rc, 0, out)
        self.assertEqual(out, "layers: 3 units, no circle, every unit uses only layers below it\n")

    def test_layer_rule(self):
        cases = [
            # user                 used                    allowed
            ("machine/m.cpp",      "devices/d.h",          True),
            ("devices/d.cpp",      "machine/m.h",          False),
            ("devices/d.cpp",      "devices/sub/e.h",      True),
            ("scenes/s.cpp",       "state/show_state.h",         True),
            ("show/run.cpp",       "scenes/s.h",           True),
            ("scenes/s.cpp",       "services/v.h",         True),
            ("services/v.cpp",     "scenes/s.h",           False),
            ("services/v.cpp",     "presenters/p.h",       False),
            ("presenters/w/p.cpp", "units/time.h",         True),
            ("presenters/p.cpp",   "presenters/w/q.h",     True),
            ("presenters/p.cpp",   "devices/d.h",          False),
            ("presenters/p.cpp",   "state/show_state.h",         False),
            ("app/main.cpp",       "presenters/p.h",       True),
            ("units/time.h",       "tests/helper.h",       True),
        ]
        for user, used, allowed in cases:
            with self.subTest(user=user, used=used), \
                    Tree({user: f'\n#include "{used}"\n', used: "#pragma once\n"}) as tree:
                rc, out, _ = tree.check()
                if allowed:
                    self.assertEqual(rc, 0, out)
                else:
                    self.assertEqual(rc, 1, out)
                    self.assertIn(f"layer violation: {os.path.splitext(user)[0]} (", out)
                    self.assertIn(f'{user}:2  #include "{used}"', out)


@unittest.skipUnless(can_write_call_graphs(), "g++ writes no .ci call graph here")
class CallGraph(unittest.TestCase):
    def test_call_edges_make_circles_and_violations(self):
        files = {
            # Declared locally: no include joins a and b, only their calls do.
            "devices/a.cpp": "int fb(int);\nint fa(int n) { return n > 0 ? fb(n - 1) : 0; }\n",
            "devices/b.cpp": "int fa(int);\nint fb(int n) { return n > 0 ? fa(n - 1) : 1; }\n",
            "units/u.cpp": "int fa(int);\nint fu() { return fa(3); }\n",
            # p includes q, and q's inline function, compiled only as part of
            # r.cpp, calls p: a circle of both graphs together.
            "machine/q.h": "int pf(int);\ninline int qh(int n) { return pf(n) + 1; }\n",
            "machine/p.cpp": '#include "machine/q.h"\nint pf(int n) { return n; }\n',
            "machine/r.cpp": '#include "machine/q.h"\nint rf() { return qh(2); }\n',
            "tests/t.cpp": "this is not C++\n",
        }
        with Tree(files) as tree:
            os.mkdir(os.path.join(tree.root, "build"))
            entries = [{"directory": os.path.join(tree.root, "build"),
                        "arguments": ["g++", "-std=c++20", "-I..", "-O2", "-MD", "-MF", f"{i}.d", "-o", f"{i}.o", "-c", "../" + rel],
                        "file": "../" + rel} for i, rel in enumerate(files)]
            with open(os.path.join(tree.root, "build", "compile_commands.json"), "w") as f:
                json.dump(entries, f)
            before = tree.listing()

            rc, out, _ = tree.check()
            self.assertEqual(rc, 0, out)

            rc, out, err = tree.check("--build", os.path.join(tree.root, "build"))
            self.assertEqual(rc, 1, out + err)
            self.assertEqual(err, "")
            self.assertIn("circle in the call graph: 2 units: devices/a devices/b", out)
            self.assertIn("devices/a -> devices/b: devices/a.cpp:2  int fa(int) -> int fb(int)", out)
            self.assertIn("layer violation: units/u (units, rank 0) uses devices/a (devices, rank 1)", out)
            self.assertIn("units/u.cpp:2  int fu() -> int fa(int)", out)
            self.assertIn("circle in the include and call graph: 2 units: machine/p machine/q", out)
            self.assertIn("machine/q -> machine/p: machine/q.h:2  int qh(int) -> int pf(int)", out)
            self.assertEqual(tree.listing(), before, "the call graph must be built outside the tree")

            # No compilation database: say so and go on with the includes.
            rc, out, err = tree.check("--build", os.path.join(tree.root, "devices"))
            self.assertEqual(rc, 0, out)
            self.assertIn("call graph skipped", err)


if __name__ == "__main__":
    unittest.main()
