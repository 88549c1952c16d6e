#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Random command lines and random faults in the middle of a run.

    tools/fault_random.py BUILD_DIR [--runs N] [--seed S] [--jobs J] [--run I] [--keep] [--timeout T]

Each run picks, from a generator seeded with S and the run's number, a program, a
short stretch of the show, a set of outputs with awkward names (spaces, names near
255 bytes, nested folders), earlier files at some targets and unrelated files beside
them, and one fault: a signal at a random moment, a disk that is or becomes full, a
file-size limit, a folder made read-only, a target swapped for a folder or a link, a
closed standard output or error stream, two names for one file, a sticky folder, a
snapshot name that is taken by a folder, or nothing at all.

After the run:
  exit 0        every output is complete and equal to the same output made alone
                without a fault; nothing else changed, no other file appeared;
  SIGKILL       files that are no output are as they were, an output is as it was or
                complete, a leftover hidden temporary file is allowed; the same
                command line run again without a fault must then exit 0;
  other exits   every file is byte for byte what it was and no file appeared.
A run without a fault must exit 0. Everything happens in one temporary folder; a
small tmpfs mounted inside it (as root) is unmounted whatever happens. As root, the
read-only folder and the sticky folder run the program as "nobody" (root ignores
modes), and SIGKILL runs it as PID 1 of a PID namespace of its own, as in a
container, so that a temporary name made from the PID comes back in the next run.
Without root: a file-size limit stands for the full disk.

Replay a run with --seed S --run I: the same command line and the same fault (its
moment is a time or an event, so the program's exact point may differ).
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import pwd
import random
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback

RUN_TIMEOUT = 60  # seconds; a program still running then is killed and counted a failure
NAME_MAX = 255

# Stretches of the show that take between a fifth of a second and about a second
# and a half headless; the runs before them are computed unseen.
# With each, about how long a headless run takes on an idle machine, in seconds: a
# fault's delay is drawn as a share of it.
PACES = [(["--start", s, "--end", s], t) for s, t in (("S0", 0.18), ("S1", 0.17), ("S2", 0.19), ("S3", 0.57),
                                                        ("S5", 0.71), ("S6", 0.69), ("S7", 0.3), ("S8", 0.56),
                                                        ("S9", 0.56), ("S10", 0.5), ("S16", 0.58), ("S17", 0.67),
                                                        ("S18", 0.61))]
PACES += [(["--start", "S17", "--end", "S18"], 0.64), (["--start", "S0", "--end", "S2"], 0.3),
          (["--start", "S7", "--end", "S8"], 0.8), (["--start", "S1", "--end", "S2"], 0.25)]

SIGNALS = {"SIGTERM": 15, "SIGINT": 2, "SIGHUP": 1, "SIGPIPE": 13, "SIGKILL": 9}
XFSZ_STATUS = 128 + 25
MID_RUN = ("signal", "kill", "fill-disk", "readonly", "swap")  # the faults that strike during the run

# The child's own setup, run by this interpreter before it becomes the program: a
# file-size limit, another user, closed descriptors, a PID namespace of its own (the
# program is PID 1 there, as in a container).
WRAPPER = r"""
import ctypes, json, os, resource, signal, sys
conf = json.loads(sys.argv[1]); argv = sys.argv[2:]
if conf.get("fsize") is not None:
    resource.setrlimit(resource.RLIMIT_FSIZE, (conf["fsize"], conf["fsize"]))
if conf.get("pidns"):
    if ctypes.CDLL(None, use_errno=True).unshare(0x20000000) != 0:  # CLONE_NEWPID
        os._exit(97)
if conf.get("uid") is not None:
    os.setgroups([]); os.setgid(conf["gid"]); os.setuid(conf["uid"])
for fd in conf.get("close", []):
    os.close(fd)
if not conf.get("pidns"):
    os.execv(argv[0], argv)
pid = os.fork()
if pid == 0:
    os.execv(argv[0], argv)
for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE):
    signal.signal(number, signal.SIG_IGN)
status = os.waitpid(pid, 0)[1]
if os.WIFSIGNALED(status):
    if os.WTERMSIG(status) != signal.SIGKILL:
        signal.signal(os.WTERMSIG(status), signal.SIG_DFL)
    os.kill(os.getpid(), os.WTERMSIG(status))
os._exit(os.waitstatus_to_exitcode(status))
"""


# ---------------------------------------------------------------- the tree of files

def file_digest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def tree_of(root):
    """Every entry under root, by its path relative to root: ("f", sha256), ("d",), ("l", target) or ("o", mode)."""
    entries = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            rel = os.path.relpath(path, root)
            if stat.S_ISLNK(info.st_mode):
                entries[rel] = ("l", os.readlink(path))
            elif stat.S_ISDIR(info.st_mode):
                entries[rel] = ("d",)
            elif stat.S_ISREG(info.st_mode):
                entries[rel] = ("f", file_digest(path))
            else:
                entries[rel] = ("o", stat.S_IFMT(info.st_mode))
    return entries


def describe_changes(before, after, ignore=()):
    changed = [p for p in before if p in after and before[p] != after[p] and p not in ignore]
    gone = [p for p in before if p not in after and p not in ignore]
    new = [p for p in after if p not in before and p not in ignore]
    words = []
    for label, paths in (("changed", changed), ("gone", gone), ("new", new)):
        if paths:
            words.append(label + ": " + ", ".join(short(p) for p in sorted(paths)[:4]) + (" ..." if len(paths) > 4 else ""))
    return "; ".join(words)


def short(path, keep=60):
    return repr(path if len(path) <= keep else path[:keep // 2] + "…" + path[-keep // 2:])


# ---------------------------------------------------------------- what a complete output is

def wav_problem(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 44 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return "not a WAV file"
    if struct.unpack_from("<I", data, 4)[0] != len(data) - 8:
        return "the RIFF size disagrees with the file's"
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if kind == b"data":
            return None if at + 8 + size == len(data) else "the data size disagrees with the file's"
        at += 8 + size + (size & 1)
    return "no data chunk"


def trace_problem(path):
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    if lines[-1] != b"" or len(lines) < 2:
        return "does not end with a whole line"
    for number, line in enumerate(lines[:-1], 1):
        try:
            json.loads(line)
        except ValueError:
            return "line %d is not JSON: %r" % (number, line[:60])
    return None


def png_problem(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[-8:-4] != b"IEND":
        return "not a whole PNG"
    return None


def recording_problem(path, target=None):
    """target: the name the recording was made for (a swap may have moved it under another)."""
    kind = target or path
    with open(path, "rb") as f:
        data = f.read(64)
    if kind.endswith(".mkv") and data[:4] == b"\x1a\x45\xdf\xa3":
        return None
    if kind.endswith(".mp4") and data[4:8] == b"ftyp":
        return None
    return "empty or not the container's magic"


# ---------------------------------------------------------------- a run's plan

def random_name(rng, ext):
    """A file or folder name: plain, with blanks, long (up to NAME_MAX bytes with its ending) or not ASCII."""
    style = rng.choice(["plain", "plain", "plain", "blanks", "blanks", "long", "accents"])
    if style == "plain":
        stem = rng.choice(["out", "show", "x", "take", "result"]) + str(rng.randrange(100))
    elif style == "blanks":
        stem = rng.choice([" leading blank", "two  blanks", "trailing blank ", "a b c"])
    elif style == "accents":
        stem = rng.choice(["Ständchen", "vorlan–ü", "écran ù", "日本"])
    else:
        length = rng.randint(NAME_MAX - 40, NAME_MAX) - len(ext.encode())
        stem = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz0123456789 _") for _ in range(length)).strip() or "long"
        stem = stem[:NAME_MAX - len(ext.encode())]
    name = stem + ext
    assert len(name.encode()) <= NAME_MAX
    return name


def random_folder(rng):
    return rng.choice(["", "", "out", "two words", "nested/one/two", "a/" + "d" * 200, "deep/er/still/here"])


def make_plan(seed, index, can):
    rng = random.Random("%s:%d" % (seed, index))
    plan = {"index": index, "seed": seed}
    plan["program"] = rng.choice(["vorlan", "vorlan-alt"])
    plan["pace"], plan["length"] = rng.choice(PACES)
    kinds = ["wav", "trace", "snapshots"] + (["record"] if can["recorder"] else [])
    chosen = [k for k in kinds if rng.random() < 0.5] or [rng.choice(kinds)]
    plan["outputs"] = {}
    for kind in chosen:
        folder = random_folder(rng)
        if kind == "wav":
            plan["outputs"]["wav"] = os.path.join(folder, random_name(rng, ".wav"))
        elif kind == "trace":
            to_stdout = rng.random() < 0.3
            plan["outputs"]["trace"] = "-" if to_stdout else os.path.join(folder, random_name(rng, ".jsonl"))
            plan["trace_frames"] = rng.random() < 0.4
        elif kind == "snapshots":
            plan["outputs"]["snapshots"] = os.path.join(folder, random_name(rng, "").strip() or "shots")
        else:
            plan["outputs"]["record"] = os.path.join(folder, random_name(rng, rng.choice([".mkv", ".mp4"])))
    # Two outputs at one place would make the same folder twice: give the second its own.
    seen = set()
    for kind, target in list(plan["outputs"].items()):
        if target != "-" and target in seen:
            stem, ext = os.path.splitext(os.path.basename(target))
            plan["outputs"][kind] = os.path.join(os.path.dirname(target), "other " + stem[:200] + ext)
        seen.add(plan["outputs"][kind])
    plan["earlier"] = {kind: rng.random() < 0.6 for kind in plan["outputs"]}
    plan["file_seed"] = rng.randrange(1 << 30)

    faults = [("none", 3), ("signal", 5), ("kill", 1.5), ("closed", 1.5), ("fsize", 1), ("swap", 1.5), ("alias", 0.7)]
    if can["tmpfs"]:
        faults += [("small-disk", 1), ("fill-disk", 1)]
    if can["other_user"] or os.geteuid() != 0:
        faults += [("readonly", 1)]
    if can["other_user"]:
        faults += [("sticky", 0.5)]
    if "snapshots" in plan["outputs"]:
        faults += [("planted", 0.7)]
    names, weights = zip(*faults)
    fault = rng.choices(names, weights)[0]
    plan["fault"] = {"kind": fault}
    f = plan["fault"]
    if fault == "signal":
        f["signal"] = rng.choice(["SIGTERM", "SIGINT", "SIGHUP", "SIGPIPE"])
    elif fault == "kill":
        f["signal"] = "SIGKILL"
    elif fault == "closed":
        f["close"] = rng.choice([[1], [2], [1, 2]])
    elif fault == "fsize":
        f["limit"] = rng.choice([0, 512, 4096, 65536, 1 << 20, 8 << 20])
    elif fault == "small-disk":
        f["spare"] = rng.choice([4096, 24 << 10, 256 << 10, 1 << 20, 4 << 20])
    elif fault == "swap":
        f["what"] = rng.choice(["file-to-folder", "folder-to-link"])
        f["target"] = rng.choice(sorted(k for k in plan["outputs"] if plan["outputs"][k] != "-") or ["none"])
        if f["target"] == "snapshots":
            f["what"] = "folder-to-new-folder"  # the snapshot folder itself moved away, an empty one in its place
    elif fault == "readonly":
        f["target"] = rng.choice(sorted(k for k in plan["outputs"] if plan["outputs"][k] != "-") or ["none"])
    elif fault == "alias":
        f["how"] = rng.choice(["proc-fd", "same-path", "inside-snapshots", "symlink", "hard-link"])
    elif fault == "planted":
        f["as"] = rng.choice(["folder", "link-to-folder"])
    # The moment of a fault during the run: a delay, a progress line, or the first temporary file.
    moments = [("delay", 3), ("temporary", 2)] + ([("progress", 2)] if "record" in plan["outputs"] else [])
    kind = rng.choices(*zip(*moments))[0]
    length = plan["length"] * (1.5 if "record" in plan["outputs"] else 1)
    plan["moment"] = (kind, rng.uniform(0, 1.1) * length if kind == "delay" else rng.uniform(0, 0.4) if kind == "temporary"
                      else rng.randint(1, 10))
    return plan


def argv_of(plan, build, outputs):
    argv = [os.path.join(build, plan["program"])]
    if "record" not in outputs:
        argv.append("--headless")
    argv += plan["pace"]
    for kind, option in (("wav", "--wav"), ("trace", "--trace"), ("snapshots", "--snapshots"), ("record", "--record")):
        if kind in outputs:
            argv += [option, outputs[kind]]
    if "trace" in outputs and plan.get("trace_frames"):
        argv.append("--trace-frames")
    return argv


# ---------------------------------------------------------------- references: each output made alone, without a fault

class References:
    def __init__(self, top, build):
        self.top, self.build = top, build
        self.lock = threading.Lock()
        self.made = {}  # key -> (lock, result)

    def get(self, plan, kind):
        """{relative name: sha256} of this output made alone (a snapshot folder: each picture), or a string why not."""
        ext = os.path.splitext(plan["outputs"]["record"])[1] if kind == "record" else ""
        frames = kind == "trace" and bool(plan.get("trace_frames"))
        key = (plan["program"], tuple(plan["pace"]), kind, ext, frames)
        with self.lock:
            if key not in self.made:
                self.made[key] = [threading.Lock(), None]
            entry = self.made[key]
        with entry[0]:
            if entry[1] is None:
                entry[1] = self.make(plan, kind, ext, frames)
            return entry[1]

    def make(self, plan, kind, ext, frames):
        folder = tempfile.mkdtemp(prefix="ref-", dir=self.top)
        name = {"wav": "ref.wav", "trace": "ref.jsonl", "snapshots": "ref", "record": "ref" + ext}[kind]
        argv = argv_of(dict(plan, trace_frames=frames), self.build, {kind: name})
        try:
            result = subprocess.run(argv, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            return "the reference run %s still ran after %g s" % (" ".join(argv), RUN_TIMEOUT)
        if result.returncode != 0:
            return "the reference run %s exited %d: %s" % (" ".join(argv), result.returncode, result.stderr[-200:])
        path = os.path.join(folder, name)
        if kind == "snapshots":
            return {n: file_digest(os.path.join(path, n)) for n in os.listdir(path)}
        return {"": file_digest(path)}


# ---------------------------------------------------------------- one run

class Run:
    def __init__(self, plan, build, top, refs, can):
        self.plan, self.build, self.refs, self.can = plan, build, refs, can
        self.folder = os.path.join(top, "run-%04d" % plan["index"])
        self.root = os.path.join(self.folder, "t")  # every target lives here (the tmpfs, when one is mounted)
        self.io = os.path.join(self.folder, "io")
        self.mounted = False
        self.notes = []
        self.fault = plan["fault"]
        self.outputs = dict(plan["outputs"])
        self.as_user = self.fault["kind"] in ("readonly", "sticky") and os.geteuid() == 0
        self.restore_modes = []  # (path, mode) put back before the files are looked at
        self.moves = []  # (from, to) relative to root: what a swap moved away
        self.paths = None

    # -- setup

    def mount(self, size):
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0777" % size, "tmpfs", self.root], check=True)
        self.mounted = True

    def unmount(self):
        if self.mounted:
            if subprocess.run(["umount", self.root]).returncode != 0:
                subprocess.run(["umount", "-l", self.root])
            self.mounted = False

    def write_random(self, path, rng, most):
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        with open(path, "wb") as f:
            f.write(rng.randbytes(rng.randint(0, most)))

    def setup(self):
        os.makedirs(self.root)
        os.makedirs(self.io)
        os.chmod(self.folder, 0o777)
        kind = self.fault["kind"]
        if kind == "fill-disk":
            self.mount(64 << 20)
        elif kind == "small-disk":
            self.mount(self.fault["spare"] + (256 << 10))  # the earlier files below take at most about 200 KiB
        rng = random.Random(self.plan["file_seed"])
        most = 8 << 10 if self.mounted else 64 << 10
        for kind_, target in self.outputs.items():
            if target == "-":
                continue
            path = os.path.join(self.root, target)
            folder = os.path.dirname(path)
            os.makedirs(folder, exist_ok=True)
            # Unrelated files beside the target, one looking like an old temporary file: never removed.
            self.write_random(os.path.join(folder, "unrelated %d.bin" % rng.randrange(1000)), rng, most)
            if rng.random() < 0.5:
                lookalike = "." + os.path.basename(path)[:200] + ".part-1"
                self.write_random(os.path.join(folder, lookalike), rng, 512)
            if not self.plan["earlier"][kind_]:
                continue
            if kind_ == "snapshots":
                os.makedirs(path, exist_ok=True)
                for number in rng.sample(range(20), rng.randint(1, 6)):
                    self.write_random(os.path.join(path, "S%d.png" % number), rng, most)
                for other in ("notes.txt", "S3.png.orig", ".S4.png.part-1", "keep/inside.bin"):
                    if rng.random() < 0.5:
                        self.write_random(os.path.join(path, other), rng, most)
            else:
                self.write_random(path, rng, most)
        self.setup_fault(rng)
        if self.as_user:
            for folder, folders, files in os.walk(self.root):
                for name in folders:
                    os.chmod(os.path.join(folder, name), 0o777)
                for name in files:
                    if not os.path.islink(os.path.join(folder, name)):
                        os.chmod(os.path.join(folder, name), 0o666)
            os.chmod(self.root, 0o777)
            os.chmod(self.io, 0o777)
            if kind == "sticky":
                self.setup_sticky()

    def setup_fault(self, rng):
        f = self.fault
        outputs = self.outputs
        if f["kind"] == "alias":
            how = f["how"]
            files = [k for k in ("wav", "trace", "record") if k in outputs and outputs[k] != "-"]
            if how == "proc-fd":
                outputs["trace"] = "-"
                outputs.setdefault("wav", "w.wav")
                outputs["wav"] = "/proc/self/fd/1"
            elif how == "same-path" and "snapshots" in outputs and files:
                outputs[files[0]] = outputs["snapshots"]
            elif how == "inside-snapshots" and "snapshots" in outputs and files:
                os.makedirs(os.path.join(self.root, outputs["snapshots"]), exist_ok=True)  # else refused for want of a folder
                first = int(self.plan["pace"][1][1:])
                outputs[files[0]] = os.path.join(outputs["snapshots"], "S%d.png" % first)
            elif how in ("symlink", "hard-link") and len(files) >= 1:
                other = [k for k in ("wav", "trace") if k != files[0]][0]
                path = os.path.join(self.root, outputs[files[0]])
                if not os.path.exists(path):
                    self.write_random(path, rng, 1024)
                second = os.path.join(os.path.dirname(outputs[files[0]]), "second name")
                (os.symlink(os.path.basename(path), os.path.join(self.root, second)) if how == "symlink"
                 else os.link(path, os.path.join(self.root, second)))
                outputs[other] = second
            else:
                outputs["trace"] = "-"
                outputs["wav"] = "/proc/self/fd/1"
                f["how"] = "proc-fd"
        elif f["kind"] == "planted" and "snapshots" in outputs:
            folder = os.path.join(self.root, outputs["snapshots"])
            first, last = int(self.plan["pace"][1][1:]), int(self.plan["pace"][3][1:])
            name = os.path.join(folder, "S%d.png" % rng.randint(first, last))
            os.makedirs(folder, exist_ok=True)
            if os.path.lexists(name):
                os.remove(name)
            if f["as"] == "folder":
                os.makedirs(name)
            else:
                os.makedirs(os.path.join(self.root, "elsewhere"), exist_ok=True)
                os.symlink(os.path.join(self.root, "elsewhere"), name)

    def setup_sticky(self):
        """A target in a sticky folder, its earlier file another user's: it can be written but not replaced."""
        files = [k for k in ("wav", "trace", "record") if k in self.outputs and self.outputs[k] != "-"]
        if not files:
            self.notes.append("no file to put in a sticky folder")
            return
        kind = files[0]
        path = os.path.join(self.root, self.outputs[kind])
        sticky = os.path.join(self.root, "sticky")
        os.makedirs(sticky, exist_ok=True)
        os.chmod(sticky, 0o1777)
        moved = os.path.join(sticky, os.path.basename(path))
        if not os.path.exists(path):
            with open(moved, "wb") as f:
                f.write(b"root's earlier file")
        else:
            os.rename(path, moved)
        os.chmod(moved, 0o666)
        self.outputs[kind] = os.path.relpath(moved, self.root)

    # -- the run

    def wrapper_conf(self, pidns):
        conf = {}
        f = self.fault
        if f["kind"] == "fsize":
            conf["fsize"] = f["limit"]
        if f["kind"] == "closed":
            conf["close"] = f["close"]
        if self.as_user:
            user = pwd.getpwnam("nobody")
            conf["uid"], conf["gid"] = user.pw_uid, user.pw_gid
        if pidns:
            conf["pidns"] = True
        return conf

    def launch(self, argv, pidns, stdout_path):
        conf = self.wrapper_conf(pidns)
        full = [sys.executable, "-c", WRAPPER, json.dumps(conf)] + argv if conf else argv
        stdout = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
        try:
            process = subprocess.Popen(full, cwd=self.root, stdin=subprocess.DEVNULL, stdout=stdout,
                                       stderr=subprocess.PIPE, start_new_session=True)
        finally:
            if stdout_path:
                stdout.close()
        return process

    def program_pid(self, process, program, pidns, deadline):
        """The program's own process once it runs (after the wrapper's exec or fork), or None when it ended."""
        program = os.path.realpath(program)
        while time.monotonic() < deadline and process.poll() is None:
            candidates = [process.pid]
            if pidns:
                try:
                    with open("/proc/%d/task/%d/children" % (process.pid, process.pid)) as f:
                        candidates = [int(p) for p in f.read().split()]
                except OSError:
                    candidates = []
            for pid in candidates:
                try:
                    if os.readlink("/proc/%d/exe" % pid) == program:
                        return pid
                except OSError:
                    pass
            time.sleep(0.002)
        return None

    def target_folders(self):
        folders = set()
        for kind, target in self.outputs.items():
            if target == "-" or target.startswith("/proc/"):
                continue
            path = os.path.join(self.root, target)
            folders.add(path if kind == "snapshots" and os.path.isdir(path) else os.path.dirname(path))
        return sorted(folders)

    def wait_for_moment(self, process, progress, listed):
        kind, value = self.plan["moment"]
        start = time.monotonic()
        deadline = start + RUN_TIMEOUT
        if kind == "delay":
            while process.poll() is None and time.monotonic() < start + value:
                time.sleep(0.002)
        elif kind == "progress":
            while process.poll() is None and progress[0] < value and time.monotonic() < deadline:
                time.sleep(0.002)
        else:
            appeared = False
            while process.poll() is None and not appeared and time.monotonic() < deadline:
                for folder, names in listed.items():
                    try:
                        appeared = appeared or bool(set(os.listdir(folder)) - names)
                    except OSError:
                        pass
                time.sleep(0.002)
            time.sleep(value)
        return process.poll() is None

    def inject(self, pid, expected):
        """The fault at this moment; `expected` (the tree as this script leaves it) follows what it changes."""
        f = self.fault
        kind = f["kind"]
        if kind in ("signal", "kill"):
            os.kill(pid, SIGNALS[f["signal"]])
        elif kind == "fill-disk":
            try:
                with open(os.path.join(self.root, "filler"), "wb") as filler:
                    while True:
                        filler.write(b"\0" * (1 << 20))
                        filler.flush()
            except OSError:
                pass
        elif kind == "readonly" and f["target"] in self.outputs:
            folder = os.path.dirname(os.path.join(self.root, self.outputs[f["target"]]))
            if f["target"] == "snapshots" and os.path.isdir(os.path.join(self.root, self.outputs["snapshots"])):
                folder = os.path.join(self.root, self.outputs["snapshots"])
            self.restore_modes.append((folder, stat.S_IMODE(os.stat(folder).st_mode)))
            os.chmod(folder, 0o555)
            self.readonly_folder = os.path.relpath(folder, self.root)
        elif kind == "swap" and f["target"] in self.outputs:
            path = os.path.join(self.root, self.outputs[f["target"]])
            if f["what"] in ("file-to-folder", "folder-to-new-folder"):
                moved = os.path.join(os.path.dirname(path), "moved away")
                rel, moved_rel = os.path.relpath(path, self.root), os.path.relpath(moved, self.root)
                if os.path.lexists(path):
                    os.rename(path, moved)
                    for p in [p for p in expected if p == rel or p.startswith(rel + "/")]:
                        expected[moved_rel + p[len(rel):]] = expected.pop(p)
                    if moved_rel not in expected and os.path.isdir(moved):
                        expected[moved_rel] = ("d",)  # the program's own new folder: it cannot know where it went
                os.mkdir(path)
                expected[rel] = ("d",)
                self.moves.append((rel, moved_rel))
            else:
                folder = os.path.dirname(path)
                if os.path.realpath(folder) == os.path.realpath(self.root):
                    self.notes.append("the target's folder is the run's own: swapped nothing")
                    return
                rel = os.path.relpath(folder, self.root)
                moved_rel = os.path.join(os.path.dirname(rel), "moved away")
                os.rename(folder, os.path.join(self.root, moved_rel))
                os.makedirs(os.path.join(self.root, "link target"), exist_ok=True)
                os.symlink(os.path.join(self.root, "link target"), folder)
                for p in [p for p in expected if p == rel or p.startswith(rel + "/")]:
                    expected[moved_rel + p[len(rel):]] = expected.pop(p)
                expected[rel] = ("l", os.path.join(self.root, "link target"))
                expected.setdefault("link target", ("d",))
                self.moves.append((rel, moved_rel))

    def execute(self, argv, with_fault, pidns):
        """Runs argv; returns (status, stderr text, fault injected or not)."""
        trace_to_stdout = self.outputs.get("trace") == "-"
        stdout_path = os.path.join(self.io, "stdout") if trace_to_stdout else None
        listed = {folder: set(os.listdir(folder)) for folder in self.target_folders() if os.path.isdir(folder)}
        process = self.launch(argv, pidns, stdout_path)
        lines, progress = [], [0]

        def read_errors():
            for line in process.stderr:
                lines.append(line)
                if b"recording" in line and b"%" in line:
                    progress[0] += 1

        reader = threading.Thread(target=read_errors, daemon=True)
        reader.start()
        injected = False
        expected = self.expected
        try:
            deadline = time.monotonic() + RUN_TIMEOUT
            pid = self.program_pid(process, argv[0], pidns, deadline)
            if with_fault and pid is not None and self.fault["kind"] in MID_RUN:
                if self.wait_for_moment(process, progress, listed):
                    try:
                        self.inject(pid, expected)
                        injected = True
                    except ProcessLookupError:
                        pass
                    except OSError as e:  # the program moved things meanwhile: no fault this time
                        self.notes.append("the fault could not be made: %s" % e)
            try:
                status = process.wait(timeout=max(1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, 9)
                process.wait()
                status = "timeout"
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            reader.join(5)
        return status, b"".join(lines).decode(errors="replace"), injected

    # -- the checks

    def reference(self, kind):
        return self.refs.get(self.plan, kind)

    def output_paths(self):
        """{kind: path relative to root} for the outputs written to files under root, as they were before the run."""
        if self.paths is not None:
            return self.paths
        paths = {}
        for kind, target in self.outputs.items():
            if target == "-" or target.startswith("/proc/"):
                continue
            path = os.path.join(self.root, target)
            paths[kind] = os.path.relpath(os.path.realpath(path) if kind != "snapshots" else path, self.root)
        return paths

    def located(self, rel, after, before):
        """Where an output is: at its target; where a swap moved it after the program had put
        it there; or, when the swap came first, through the link that took the folder's place."""
        if after.get(rel, ("?",))[0] == "f":  # not the folder a swap put at its name
            return rel
        for old, new in self.moves:
            if rel == old or rel.startswith(old + "/"):
                moved = new + rel[len(old):]
                if moved in after and after[moved] != before.get(moved):  # not the earlier file, moved along
                    self.notes.append("kept before the swap")
                    return moved
        through = os.path.relpath(os.path.realpath(os.path.join(self.root, rel)), self.root)
        if through in after and through != rel:
            self.notes.append("kept through the link put in place of its folder")
            return through
        return rel

    def complete_problems(self, before, after, allowed_to_vanish=()):
        """Exit 0: every output whole and equal to the one made alone, nothing else changed."""
        problems = []
        paths = self.output_paths()
        allowed = set()
        for kind, rel in paths.items():
            ref = self.reference(kind)
            if isinstance(ref, str):
                problems.append(ref)
                continue
            if kind == "snapshots":
                allowed.add(rel)
                if after.get(rel) != ("d",):
                    problems.append("no snapshot folder")
                    continue
                for name, digest in ref.items():
                    picture = self.located(os.path.join(rel, name), after, before)
                    allowed.add(picture)
                    full = os.path.join(self.root, picture)
                    if after.get(picture, ("?",))[0] != "f":
                        problems.append("snapshot %s missing" % name)
                    elif png_problem(full):
                        problems.append("%s: %s" % (name, png_problem(full)))
                    elif after[picture][1] != digest:
                        problems.append("%s differs from the picture made alone" % name)
                continue
            target = rel
            rel = self.located(rel, after, before)
            allowed.add(rel)
            full = os.path.join(self.root, rel)
            if after.get(rel, ("?",))[0] != "f":
                problems.append("the %s output %s is missing" % (kind, short(rel)))
                continue
            check = {"wav": wav_problem, "trace": trace_problem,
                     "record": lambda path: recording_problem(path, target)}[kind]
            if check(full):
                problems.append("%s: %s" % (kind, check(full)))
            elif after[rel][1] != ref[""]:
                problems.append("the %s output differs from the one made alone" % kind)
        if self.outputs.get("trace") == "-" and 1 not in self.fault.get("close", []):
            ref = self.reference("trace")
            stdout = os.path.join(self.io, "stdout")
            if not isinstance(ref, str):
                if trace_problem(stdout):
                    problems.append("the trace on standard output: " + trace_problem(stdout))
                elif file_digest(stdout) != ref[""]:
                    problems.append("the trace on standard output differs from the one made alone")
        rest = {p: v for p, v in before.items() if p not in allowed and not (p in allowed_to_vanish and p not in after)}
        rest_after = {p: v for p, v in after.items() if p not in allowed}
        changes = describe_changes(rest, rest_after)
        if changes:
            problems.append("beside the outputs, " + changes)
        return problems

    def kept_problems(self, before, after):
        """Any exit but 0 and SIGKILL: the tree exactly as it was."""
        ignore = set()
        readonly = getattr(self, "readonly_folder", None)
        if readonly is not None:
            # A folder made read-only keeps the program's temporary files: nothing can remove them.
            targets = {os.path.basename(p) for p in self.output_paths().values()}
            inside = "" if readonly == "." else readonly
            if readonly not in before:
                ignore.add(readonly)  # the program's own snapshot folder, made read-only with its files inside
            snap = self.output_paths().get("snapshots")
            if snap and snap not in before and os.path.dirname(snap) == inside:
                ignore.add(snap)  # made by the program in a folder that then took no more changes
            for p in after:
                if p not in before and os.path.dirname(p) == inside \
                        and os.path.basename(p).startswith(".") and os.path.basename(p) not in targets:
                    ignore.add(p)
            if ignore:
                self.notes.append("%d temporary file(s) left in the folder made read-only" % len(ignore))
        changes = describe_changes(before, after, ignore)
        return ["after a failed run, " + changes] if changes else []

    def killed_problems(self, before, after):
        """SIGKILL: no file but an output changed; an output as it was or complete; hidden leftovers allowed."""
        problems = []
        paths = self.output_paths()
        outputs = set(paths.values())
        snap = paths.get("snapshots")
        leftovers = []
        for p in after:
            if p in before or p in outputs:
                continue
            if snap and (p == snap or p.startswith(snap + "/")):
                continue
            if os.path.basename(p).startswith("."):
                leftovers.append(p)
            else:
                problems.append("a new file after SIGKILL: %s" % short(p))
        for p, v in before.items():
            if p in outputs or (snap and p.startswith(snap + "/")):
                continue
            if after.get(p) != v:
                problems.append("%s %s after SIGKILL" % (short(p), "changed" if p in after else "gone"))
        checks = {"wav": wav_problem, "trace": trace_problem, "record": recording_problem}
        for kind, p in paths.items():  # killed while the set was being kept: each as it was, or whole
            if kind in checks and p in after and after[p] != before.get(p) and after[p][0] == "f":
                why = checks[kind](os.path.join(self.root, p))
                if why:
                    problems.append("after SIGKILL the %s output is neither the earlier file nor whole: %s" % (kind, why))
        if leftovers:
            self.notes.append("%d leftover temporary file(s)" % len(leftovers))
        return problems, leftovers

    def check(self, status, errors, injected):
        for folder, mode in self.restore_modes:
            if os.path.isdir(folder):  # the program may have removed its own empty folder
                os.chmod(folder, mode)
        filler = os.path.join(self.root, "filler")
        if os.path.exists(filler):
            os.remove(filler)
        after = tree_of(self.root)
        f = self.fault
        kind = f["kind"]
        if status == "timeout":
            return ["still running after %g s: killed" % RUN_TIMEOUT]
        sent = SIGNALS.get(f.get("signal")) if injected else None
        if status < 0 and -status != sent:
            return ["ended by signal %d: %s" % (-status, errors.strip()[-200:])]
        if kind in MID_RUN and not injected and status != 0:
            return ["ended before the fault, yet exit %d: %s" % (status, errors.strip()[-200:])]
        allowed = {0, 1, 2, 3}
        if kind == "signal":
            # Before its handlers are in place the program dies of the signal itself.
            allowed = {0, 128 + SIGNALS[f["signal"]], -SIGNALS[f["signal"]]}
        if kind == "fsize":
            allowed.add(XFSZ_STATUS)
        if kind == "kill":
            allowed.add(-9)
        if status not in allowed:
            return ["status %d after %s: %s" % (status, self.fault_words(), errors.strip()[-200:])]
        if kind == "none" and status != 0:
            return ["no fault, yet exit %d: %s" % (status, errors.strip()[-200:])]
        if kind == "alias" and status == 0:
            return ["two names for one file (%s), yet exit 0" % f["how"]]
        if status == 0:
            return self.complete_problems(self.expected, after)
        if status == -9:
            problems, leftovers = self.killed_problems(self.expected, after)
            if problems:
                return problems
            # The same targets again, no fault: a leftover must not be in the way.
            self.fault = {"kind": "none"}
            again, errors, _ = self.execute(self.argv, False, self.pidns)
            after_again = tree_of(self.root)
            if again != 0:
                return ["after SIGKILL, the run again without a fault exited %s: %s" % (again, errors.strip()[-200:])]
            return ["after SIGKILL, the run again: " + p for p in self.complete_problems(after, after_again, leftovers)]
        return self.kept_problems(self.expected, after)

    def fault_words(self):
        f = self.fault
        words = {"none": "no fault", "signal": f.get("signal"), "kill": "SIGKILL", "closed": "closed fd %s" % f.get("close"),
                 "fsize": "file-size limit %s" % f.get("limit"), "small-disk": "a small tmpfs (%s spare)" % f.get("spare"),
                 "fill-disk": "the tmpfs filled", "readonly": "%s's folder made read-only" % f.get("target"),
                 "swap": "%s: %s" % (f.get("target"), f.get("what")), "alias": "two names (%s)" % f.get("how"),
                 "sticky": "a sticky folder, another user's file", "planted": "an S*.png as a %s" % f.get("as")}[f["kind"]]
        if f["kind"] in MID_RUN:
            kind, value = self.plan["moment"]
            words += {"delay": " after %.2f s" % value, "temporary": " %.2f s after the first new file" % value,
                      "progress": " at progress line %s" % value}[kind]
        return words

    def go(self):
        try:
            self.setup()
            self.expected = tree_of(self.root)
            self.paths = self.output_paths()
            self.argv = argv_of(self.plan, self.build, self.outputs)
            self.pidns = self.fault["kind"] == "kill" and self.can["pidns"]
            self.words = self.fault_words()
            status, errors, injected = self.execute(self.argv, True, self.pidns)
            self.errors = errors
            if self.fault["kind"] in MID_RUN and not injected:
                self.notes.append("ended before the fault")
            self.status = status
            return self.check(status, errors, injected)
        finally:
            self.unmount()


# ---------------------------------------------------------------- the whole

def probe(top, build):
    can = {"recorder": os.path.exists(os.path.join(build, "vorlan-recorder.so")), "tmpfs": False,
           "other_user": False, "pidns": False}
    if os.geteuid() == 0:
        point = os.path.join(top, "probe")
        os.mkdir(point)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", point], stderr=subprocess.DEVNULL).returncode == 0:
            subprocess.run(["umount", point], check=True)
            can["tmpfs"] = True
        os.rmdir(point)
        try:
            pwd.getpwnam("nobody")
            can["other_user"] = True
        except KeyError:
            pass
        can["pidns"] = subprocess.run([sys.executable, "-c", WRAPPER, json.dumps({"pidns": True}), "/bin/true"]).returncode == 0
    return can


def programs_for_everyone(top, build):
    """As root some runs are "nobody", who may not reach the build folder (a clone
    in /root): the programs and the recorder module, copied where every user can
    run them. They need nothing else of the build."""
    folder = os.path.join(top, "programs")
    os.mkdir(folder)
    os.chmod(folder, 0o755)
    for name in ("vorlan", "vorlan-alt", "vorlan-recorder.so"):
        if os.path.exists(os.path.join(build, name)):
            shutil.copy2(os.path.join(build, name), os.path.join(folder, name))
            os.chmod(os.path.join(folder, name), 0o755)
    return folder


def shell_words(argv):
    import shlex
    return " ".join(shlex.quote(a if len(a) < 80 else a[:30] + "…" + a[-20:]) for a in argv)


def main():
    global RUN_TIMEOUT
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="the build folder holding vorlan and vorlan-alt")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--seed", default=None, help="the generator's seed (default: a new one, printed)")
    parser.add_argument("--jobs", type=int, default=4, help="runs at a time")
    parser.add_argument("--run", type=int, action="append", help="only this run (replay); may be given again")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    parser.add_argument("--timeout", type=float, default=RUN_TIMEOUT,
                        help="seconds before a run counts as hung and is killed (default %(default)s)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    RUN_TIMEOUT = args.timeout
    for program in ("vorlan", "vorlan-alt"):
        if not os.access(os.path.join(build, program), os.X_OK):
            sys.exit("fault_random: no %s in %s" % (program, build))
    seed = args.seed if args.seed is not None else str(random.SystemRandom().randrange(1 << 32))
    top = tempfile.mkdtemp(prefix="vorlan-fault-random-")
    os.chmod(top, 0o755)  # another user runs some cases
    runs = []
    try:
        if os.geteuid() == 0:
            build = programs_for_everyone(top, build)
        can = probe(top, build)
        print("fault random: seed %s, %s; build %s; tmpfs %s, another user %s, PID namespaces %s, recorder %s" % (
            seed, "root" if os.geteuid() == 0 else "not root", build, *("yes" if can[k] else "no" for k in
                                                                         ("tmpfs", "other_user", "pidns", "recorder"))))
        sys.stdout.flush()
        refs = References(top, build)
        indices = args.run or list(range(args.runs))
        printing = threading.Lock()
        results, kinds = {}, {}

        def one(index):
            run = Run(make_plan(seed, index, can), build, top, refs, can)
            started = time.monotonic()
            try:
                problems = run.go()
            except Exception as e:  # a fault of this script's own setup is a failure too, never a silent pass
                where = traceback.extract_tb(e.__traceback__)[-1]
                problems = ["the script failed: %r at line %d" % (e, where.lineno)]
            took = time.monotonic() - started
            if getattr(run, "status", 0) != 0 and getattr(run, "errors", "").strip():
                run.notes.append("said " + repr(run.errors.strip().splitlines()[-1][-120:]))
            line = "%s run %d (%.1f s, %s, exit %s%s): %s%s" % (
                "ok  " if not problems else "FAIL", index, took, getattr(run, "words", "?"), getattr(run, "status", "?"),
                ", " + "; ".join(run.notes) if run.notes else "", shell_words(getattr(run, "argv", [])),
                "" if not problems else "\n       " + "\n       ".join(problems))
            with printing:
                print(line)
                sys.stdout.flush()
            results[index] = problems
            kinds[index] = run.plan["fault"]["kind"]
            if not problems and not args.keep:
                shutil.rmtree(run.folder, ignore_errors=True)

        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            list(pool.map(one, indices))
        failed = sum(1 for p in results.values() if p)
        by_fault = {}
        for index, problems in results.items():
            if problems:
                by_fault[kinds[index]] = by_fault.get(kinds[index], 0) + 1
        if by_fault:
            print("failed runs by fault: " + ", ".join("%s %d" % item for item in sorted(by_fault.items())))
        if failed:
            print("replay one: %s %s --seed %s --run N" % (sys.argv[0], args.build, seed))
        print("fault random: %d passed, %d failed" % (len(results) - failed, failed))
        return 1 if failed else 0
    finally:
        # Any tmpfs still mounted under the folder (a run that broke in its setup) comes off before removal.
        with open("/proc/self/mounts") as mounts:
            points = [line.split()[1].encode().decode("unicode_escape") for line in mounts]
        for point in sorted((p for p in points if p.startswith(top + "/")), reverse=True):
            subprocess.run(["umount", "-l", point])
        if args.keep:
            print("kept", top)
        else:
            for folder, folders, files in os.walk(top):
                for name in folders:
                    try:
                        os.chmod(os.path.join(folder, name), 0o777)
                    except OSError:
                        pass
            shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
