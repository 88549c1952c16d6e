#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tests of check_stack_locals.py on small trees built in a temporary folder."""
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_stack_locals.py")

# A scene as the show writes them: a straight-line loop over services.
CLEAN_SCENE = """\
#include <string_view>
// A title kept in a std::string would be freed twice after a seek back.
void scene_title(std::string_view text) {
    const char* name = "std::vector<int> in a literal";
    for (float t = 0; !scene_done(t, 10); t += 0.5f) print_line(text);
}
"""


def check(files):
    with tempfile.TemporaryDirectory(prefix="check_stack_locals_test.") as root:
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, TOOL, root], capture_output=True, text=True)
        return done.returncode, done.stdout


class StackLocals(unittest.TestCase):
    def test_views_values_comments_and_literals_pass(self):
        code, out = check({"scenes/title.cpp": CLEAN_SCENE, "show/entries/title.h": "#pragma once\n"})
        self.assertEqual(code, 0, out)
        self.assertIn("2 files", out)

    def test_every_owning_local_fails_with_its_line(self):
        cases = [
            ("scenes/a.cpp", "void a() {\n    std::string title = \"S3\";\n    wait(title);\n}\n", 2, "std::string"),
            ("services/b.cpp", "void b() {\n  std::vector<float> xs(8);\n}\n", 2, "std::vector"),
            ("show/entries/c.cpp", "void c() {\n\n  auto p = std::make_unique<int>(3);\n}\n", 3, "std::make_unique"),
            ("show/entries/d.h", "inline void d(std::unique_ptr<int> p) {}\n", 1, "std::unique_ptr"),
            ("scenes/e.cpp", "void e() { int* p = new int[4]; }\n", 1, "new"),
            ("services/f.cpp", "void f() { void* p = malloc(4); }\n", 1, "malloc"),
            ("show/sequence.cpp", "using namespace std;\nvoid g() { string s; }\n", 1, "using namespace std"),
            ("scenes/h.cpp", "void h(int n) { auto s = std :: to_string(n); }\n", 1, "std::to_string"),
        ]
        for rel, text, line, what in cases:
            with self.subTest(rel=rel):
                code, out = check({rel: text})
                self.assertEqual(code, 1, out)
                self.assertIn(f"{rel}:{line}: ", out)
                self.assertIn(what, out)

    def test_code_off_the_shows_stack_is_not_read(self):
        code, out = check({"presenters/p.cpp": "std::vector<int> frames;\n", "show/run.cpp": "std::string s;\n",
                           "scenes/ok.cpp": CLEAN_SCENE})
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
