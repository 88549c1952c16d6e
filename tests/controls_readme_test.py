#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The README's table of the window's keys is the controls table's, as
vorlan_controls_text writes it: usage: controls_readme_test.py TOOL README."""
import subprocess, sys

tool, readme = sys.argv[1], sys.argv[2]
table = subprocess.run([tool, "--markdown"], check=True, capture_output=True, text=True).stdout
text = open(readme, encoding="utf-8").read()
start = text.find("vorlan_controls_text --markdown` -->\n")
end = text.find("<!-- end of the controls table -->")
if start < 0 or end < 0:
    sys.exit("README.md: the controls table's markers are missing")
shown = text[start + len("vorlan_controls_text --markdown` -->\n"):end]
if shown != table:
    sys.exit("README.md's table of keys differs from the controls table; write it anew with:\n"
             f"  {tool} --markdown\n--- README.md\n{shown}--- the table\n{table}")
print("the README lists the controls table's", table.count("\n") - 2, "rows")
