#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Check that the source files form layers with no circle.

usage: check_layers.py [ROOT] [--build DIR] [--verbose]

  ROOT         the repository (default: the folder above tools/)
  --build DIR  also build the call graph: every project translation unit in
               DIR/compile_commands.json is compiled once more with its own
               command plus -c -O0 -fcallgraph-info (GCC 10 or later), into a
               temporary folder; e.g. `tools/check_layers.py --build build`
               after configuring with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON.
  --verbose    list every unit's edges

A unit is a .h and the .cpp/.inc of the same stem in one folder
(devices/screen.h + devices/screen.cpp). Edges between units come from quoted
includes (resolved against the including file's folder, then ROOT) and, with
--build, from calls: a function defined in unit A calling one defined in B.
-O0 so that inlining hides no call (-fsyntax-only writes an empty graph);
calls through pointers and virtual calls are not seen.

Reported, each with the include line or the caller -> callee that makes it:
  - circles: every group of units that reach each other, in the include graph,
    the call graph and both together, with one cycle through them;
  - layer violations: a unit using a unit of a higher rank, or of the same rank
    in another layer (LAYER_TABLE below).
Exit status: 0 clean, 1 circles or violations found, 2 bad usage.
"""
import argparse
import collections
import concurrent.futures
import functools
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

# Layers from the bottom up. A file belongs to the row with the longest
# matching folder prefix; files under no prefix (tests/, bench/, tools/, build
# folders) are neither checked nor counted as targets.
# A unit may use units of a lower rank and of its own layer; a row that lists
# "may use" layers may use those layers only.
# state/ is what the scenes hand on and read (the module variables, the
# constant sets), below the scenes that use it and the show that runs them.
LAYER_TABLE = """
    # prefix        rank  layer        may use
    units/          0     units
    devices/        1     devices
    machine/        2     machine
    services/       3     services
    state/          4     state
    scenes/         5     scenes
    show/           6     show
    presenters/     7     presenters   units presenters
    player/         8     player       units show presenters player
    presenters/window/ 9  hosts        units presenters player hosts
    app/            10    app
    web/            10    app
"""

SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".inc")

Layer = collections.namedtuple("Layer", "prefix rank name may_use")
# kind: "include" or "call"; where: "file:line"; what: the include line or
# "caller -> callee".
Evidence = collections.namedtuple("Evidence", "kind where what")


def parse_layers(table):
    layers = []
    for line in table.splitlines():
        line = line.split("#", 1)[0].split()
        if not line:
            continue
        prefix, rank, name, *may_use = line
        layers.append(Layer(prefix.rstrip("/") + "/", int(rank), name, tuple(may_use) or None))
    # Longest prefix first, so a nested row wins over its parent.
    return sorted(layers, key=lambda l: -len(l.prefix))


LAYERS = parse_layers(LAYER_TABLE)


def layer_of(rel):
    for layer in LAYERS:
        if rel.startswith(layer.prefix):
            return layer
    return None


def unit_of(rel):
    """The unit name of a root-relative path, or None when the file is not checked."""
    if rel is None or not rel.endswith(SOURCE_EXTENSIONS) or layer_of(rel) is None:
        return None
    return os.path.splitext(rel)[0]


def may_use(user, used):
    a, b = layer_of(user), layer_of(used)
    if a.may_use is not None:
        return b.name in a.may_use
    return b.rank < a.rank or b.name == a.name


# ---------------------------------------------------------------- include graph

def blank_comments(text):
    """text with comments and literals' contents blanked, newlines kept, so a
    commented-out include makes no edge and line numbers stay right."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        nxt = text[i + 1] if i + 1 < n else ""
        if c == "/" and nxt == "/":
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif c == "/" and nxt == "*":
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == '"' and i > 0 and text[i - 1] == "R":
            m = re.compile(r'"([^()\\\s]{0,16})\(').match(text, i)
            if not m:
                out.append(c)
                i += 1
                continue
            j = text.find(")" + m.group(1) + '"', m.end())
            j = n if j < 0 else j + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            # A quote after a digit or letter is a digit separator (1'000).
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            # Keep string literals: an include's file name is one.
            out.append(text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


INCLUDE_RE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"\n]+)"', re.M)


def project_files(root):
    files = set()
    for layer in LAYERS:
        top = os.path.join(root, layer.prefix)
        for folder, dirs, names in os.walk(top):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in names:
                rel = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                if unit_of(rel):
                    files.add(rel)
    return sorted(files)


def include_edges(root, files, edges, unresolved):
    known = set(files)
    for rel in files:
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        lines = text.splitlines()
        code = blank_comments(text)
        for m in INCLUDE_RE.finditer(code):
            line_no = code.count("\n", 0, m.start()) + 1
            name = m.group(1)
            # Like the compiler: the including file's folder first, then the root.
            candidates = [os.path.normpath(os.path.join(os.path.dirname(rel), name)), os.path.normpath(name)]
            target = next((c.replace(os.sep, "/") for c in candidates if c.replace(os.sep, "/") in known), None)
            where = f"{rel}:{line_no}"
            if target is None:
                if not any(os.path.exists(os.path.join(root, c)) for c in candidates):
                    unresolved.append((where, name))
                continue
            a, b = unit_of(rel), unit_of(target)
            if a != b:
                edges[(a, b)].append(Evidence("include", where, lines[line_no - 1].strip()))


# ------------------------------------------------------------------- call graph

# Flags of the original command that would write files next to the build's
# outputs, or keep GCC from writing a call graph.
DROP_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ", "-dumpdir", "-dumpbase", "-dumpbase-ext"}
DROP_ALONE = {"-c", "-S", "-E", "-MD", "-MMD", "-M", "-MM", "-MP", "-fsyntax-only", "-flto", "-save-temps"}


def callgraph_command(argv, ci_dir, tag):
    kept = []
    skip = False
    for arg in argv:
        if skip:
            skip = False
        elif arg in DROP_WITH_VALUE:
            skip = True
        elif arg in DROP_ALONE or arg.startswith(("-fcallgraph-info", "-flto=", "-save-temps=", "-o")):
            pass
        else:
            kept.append(arg)
    # Last -O wins: no inlining, so every call in the source is in the graph.
    return kept + ["-c", "-O0", "-w", "-fno-lto", "-fcallgraph-info",
                   "-o", os.path.join(ci_dir, tag + ".o"),
                   "-dumpdir", ci_dir + os.sep, "-dumpbase", tag]


VCG_PAIR_RE = re.compile(r'(\w+)\s*:\s*"((?:[^"\\]|\\.)*)"')
LOCATION_RE = re.compile(r"^(.*):(\d+):(\d+)$")


def parse_ci(path):
    """(nodes, edges) of one .ci file: nodes {title: (label, defined)}, edges [(source, target, label)]."""
    nodes, edges = {}, []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.strip()
            fields = dict(VCG_PAIR_RE.findall(line))
            if line.startswith("node:") and "title" in fields:
                defined = not re.search(r"shape\s*:\s*ellipse", line)
                old = nodes.get(fields["title"])
                nodes[fields["title"]] = (fields.get("label", ""), defined or bool(old and old[1]))
            elif line.startswith("edge:") and "sourcename" in fields and "targetname" in fields:
                edges.append((fields["sourcename"], fields["targetname"], fields.get("label", "")))
    return nodes, edges


def build_call_graph(root, build_dir, edges, notes):
    """Add call edges; returns a short description of what was done, or None when skipped."""
    db_path = os.path.join(build_dir, "compile_commands.json")
    if not os.path.isfile(db_path):
        notes.append(f"call graph skipped: no {db_path} (configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)")
        return None
    with open(db_path, encoding="utf-8") as f:
        entries = json.load(f)

    @functools.lru_cache(maxsize=None)
    def rel_of(directory, path):
        full = os.path.realpath(os.path.join(directory, path))
        rel = os.path.relpath(full, root).replace(os.sep, "/")
        return None if rel.startswith("../") else rel

    jobs = []
    for entry in entries:
        directory = entry.get("directory", ".")
        rel = rel_of(directory, entry["file"])
        if unit_of(rel) is None or not rel.endswith((".cpp", ".cc")):
            continue
        argv = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        jobs.append((rel, directory, argv))
    if not jobs:
        notes.append(f"call graph skipped: {db_path} lists no project translation unit")
        return None

    with tempfile.TemporaryDirectory(prefix="check_layers.") as ci_dir:
        def compile_one(index):
            rel, directory, argv = jobs[index]
            cmd = callgraph_command(argv, ci_dir, f"tu{index}")
            try:
                done = subprocess.run(cmd, cwd=directory, capture_output=True, text=True)
            except OSError as e:
                return rel, str(e)
            ci = os.path.join(ci_dir, f"tu{index}.ci")
            if done.returncode != 0 or not os.path.isfile(ci):
                first = next((l for l in done.stderr.splitlines() if "error" in l), done.stderr.strip()[:200])
                return rel, first or f"{cmd[0]} wrote no .ci file"
            return rel, None

        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            results = list(pool.map(compile_one, range(len(jobs))))
        failed = [(rel, why) for rel, why in results if why]
        graphs = [(jobs[i][1], parse_ci(os.path.join(ci_dir, f"tu{i}.ci")))
                  for i, (_, why) in enumerate(results) if not why]

    if not graphs:
        rel, why = failed[0]
        notes.append(f"call graph skipped: the compiler could not write a call graph ({rel}: {why}); "
                     "it needs GCC 10 or later")
        return None
    for rel, why in failed:
        notes.append(f"call graph: {rel} left out: {why}")

    def place(directory, label):
        """(unit, decl, 'file:line') of a node or call label."""
        parts = label.split("\\n")
        for part in parts[1:] if len(parts) > 1 else parts:
            m = LOCATION_RE.match(part)
            if m:
                rel = rel_of(directory, m.group(1))
                return unit_of(rel), parts[0], f"{rel or m.group(1)}:{m.group(2)}"
        return None, parts[0], ""

    # Every function defined anywhere, by its mangled name, so that a call to
    # one declared in another translation unit finds its unit.
    defined_in = {}
    for directory, (nodes, _) in graphs:
        for title, (label, defined) in nodes.items():
            if defined:
                unit, decl, _ = place(directory, label)
                if unit:
                    defined_in.setdefault(title, (unit, decl))
    for directory, (nodes, calls) in graphs:
        for source, target, label in calls:
            src = nodes.get(source)
            if not src or not src[1]:
                continue
            a, caller, _ = place(directory, src[0])
            tgt = nodes.get(target)
            if tgt and tgt[1]:
                b, callee, _ = place(directory, tgt[0])
            else:
                b, callee = defined_in.get(target, (None, None))
            if a and b and a != b:
                where = place(directory, "\\n" + label)[2] or a
                ev = Evidence("call", where, f"{caller} -> {callee}")
                if ev not in edges[(a, b)]:
                    edges[(a, b)].append(ev)
    return f"call graph of {len(graphs)} translation units"


# ---------------------------------------------------------------------- circles

def strongly_connected(units, succ):
    """Tarjan's components, iteratively; only those of more than one unit."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    for start in units:
        if start in index:
            continue
        work = [(start, iter(succ[start]))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            v, it = work[-1]
            w = next(it, None)
            if w is not None:
                if w not in index:
                    index[w] = low[w] = len(index)
                    stack.append(w)
                    on_stack.add(w)
                    work.append((w, iter(succ[w])))
                elif w in on_stack:
                    low[v] = min(low[v], index[w])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == index[v]:
                comp = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    comp.append(w)
                    if w == v:
                        break
                if len(comp) > 1:
                    found.append(sorted(comp))
    return sorted(found)


def cycle_through(first, comp, succ):
    """A shortest path first -> ... -> first inside the component."""
    inside = set(comp)
    came_from = {first: None}
    queue = collections.deque([first])
    while queue:
        v = queue.popleft()
        for w in succ[v]:
            if w == first:
                path = [v]
                while came_from[path[-1]] is not None:
                    path.append(came_from[path[-1]])
                return list(reversed(path)) + [first]
            if w in inside and w not in came_from:
                came_from[w] = v
                queue.append(w)
    return [first]


def successors(edges, kinds):
    succ = collections.defaultdict(list)
    for (a, b), evs in sorted(edges.items()):
        if any(e.kind in kinds for e in evs):
            succ[a].append(b)
    return succ


def show_evidence(evs, kinds=("include", "call")):
    evs = [e for e in evs if e.kind in kinds]
    more = f"  (+{len(evs) - 1} more)" if len(evs) > 1 else ""
    return f"{evs[0].where}  {evs[0].what}{more}"


# ------------------------------------------------------------------------- main

def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("root", nargs="?", default=os.path.dirname(here))
    parser.add_argument("--build", metavar="DIR", help="build folder with compile_commands.json: adds the call graph")
    parser.add_argument("--verbose", action="store_true", help="list every unit's edges")
    args = parser.parse_args(argv)
    root = os.path.realpath(args.root)
    if not os.path.isdir(root):
        print(f"layers: {args.root} is not a folder", file=sys.stderr)
        return 2

    files = project_files(root)
    units = sorted({unit_of(f) for f in files})
    edges = collections.defaultdict(list)
    unresolved, notes = [], []
    include_edges(root, files, edges, unresolved)
    graphs = [("include graph", ("include",))]
    if args.build:
        done = build_call_graph(root, os.path.abspath(args.build), edges, notes)
        if done:
            graphs += [("call graph", ("call",)), ("include and call graph", ("include", "call"))]
    if unresolved and not args.verbose:
        # Mid-move, a stale include would silently drop an edge.
        notes.append(f"{len(unresolved)} quoted include(s) name no file, e.g. {unresolved[0][0]} "
                     f"\"{unresolved[0][1]}\" (--verbose lists them)")
    for note in notes:
        print(f"layers: {note}", file=sys.stderr)

    if args.verbose:
        for unit in units:
            layer = layer_of(unit)
            print(f"{unit}  ({layer.name}, rank {layer.rank})")
            for (a, b), evs in sorted(edges.items()):
                if a == unit:
                    for i, kind in enumerate(sorted({e.kind for e in evs}, reverse=True)):
                        print(f"  {'-> ' + b if i == 0 else '':32} {show_evidence(evs, (kind,))}")
        for where, name in unresolved:
            print(f"unresolved include: {where}  \"{name}\"")

    problems = 0
    seen = set()
    for title, kinds in graphs:
        succ = successors(edges, kinds)
        for comp in strongly_connected(units, succ):
            # Both graphs together repeat the circles of each alone: only the new ones.
            if tuple(comp) in seen:
                continue
            seen.add(tuple(comp))
            problems += 1
            print(f"circle in the {title}: {len(comp)} units: {' '.join(comp)}")
            path = cycle_through(comp[0], comp, succ)
            for a, b in zip(path, path[1:]):
                print(f"  {a} -> {b}: {show_evidence(edges[(a, b)], kinds)}")

    for (a, b), evs in sorted(edges.items()):
        if not may_use(a, b):
            problems += 1
            la, lb = layer_of(a), layer_of(b)
            print(f"layer violation: {a} ({la.name}, rank {la.rank}) uses {b} ({lb.name}, rank {lb.rank})")
            print(f"  {show_evidence(evs)}")

    scope = f"{len(units)} units" + (", includes and calls" if len(graphs) > 1 else
                                     ", includes only" if args.build else "")
    if problems:
        print(f"layers: {scope}, {problems} problem{'s' if problems > 1 else ''}")
        return 1
    print(f"layers: {scope}, no circle, every unit uses only layers below it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
