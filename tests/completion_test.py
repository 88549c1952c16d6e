#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The bash and zsh completions against the program they complete.

    completion_test.py PROGRAM SOURCE_DIR [--loader BASH_COMPLETION_SCRIPT]

The option names and value lists must be those `PROGRAM --help` prints, so a
changed range or a new option fails here until the completions follow. The
bash function is driven in a temporary folder of awkward names (spaces, quotes,
a backslash): once called directly, checking COMPREPLY, and once through a real
interactive bash on a terminal, checking the words the command gets. Both with
and without bash-completion's loader (its half is skipped when it is missing);
zsh's half runs when zsh is installed.
"""
import argparse
import fractions
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None
DEFAULT_LOADER = "/usr/share/bash-completion/bash_completion"

# The folder every path test completes in: names as users make them.
FOLDERS = ["my shots", "out dir", "it's here"]
FILES = ["my show.mkv", "plain.MP4", "clip.mp4.txt", "it's.wav", "captions.VTT", 'a"b.jsonl', "back\\slash.wav", "notes.txt",
         "out dir/inside.wav", "out dir/inside.mkv"]


def program_help():
    return subprocess.run([ARGS.program, "--help"], capture_output=True, text=True, check=True).stdout


def described(help_text, option):
    """The option's entry in --help: its line and any continuation lines."""
    lines = help_text.splitlines()
    for i, line in enumerate(lines):
        if re.match(r"\s+(-\w,)?" + re.escape(option) + r"\b", line):
            entry = [line]
            for more in lines[i + 1:]:
                if not re.match(r"\s{20,}\S", more):
                    break
                entry.append(more)
            return " ".join(entry)
    raise AssertionError(option + " is not in --help")


def help_options(help_text):
    return set(re.findall(r"^\s+(?:-\w,)?(--[a-z][a-z-]*)", help_text, re.M))


def bash_complete(words, loader=None, cwd=None):
    """COMPREPLY of _vorlan after the words given (the last one is being completed)."""
    script = ('[ -z "$1" ] || source "$1"; source "$2"; shift 2\n'
              'COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}\n'
              '_vorlan "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"\n'
              'printf "%s\\0" "${COMPREPLY[@]}"\n')
    done = subprocess.run(["bash", "--norc", "--noprofile", "-c", script, "bash", loader or "", bash_script(), *words],
                          capture_output=True, text=True, cwd=cwd, timeout=30)
    if done.returncode != 0 or done.stderr:
        raise AssertionError(f"bash completion of {words} failed: {done.stderr}")
    return [w for w in done.stdout.split("\0") if w]


def bash_script():
    return os.path.join(ARGS.source_dir, "packaging", "vorlan.bash")


def zsh_script():
    return os.path.join(ARGS.source_dir, "packaging", "_vorlan")


def zsh_specs():
    """{option: the words of its (value list) action, or None} from the zsh completion's _arguments specs."""
    with open(zsh_script()) as f:
        text = f.read()
    specs = {}
    for spec in re.findall(r"^\s*'(?:\([^)]*\))?(.*?)'\s*\\?$", text, re.M):
        names, _, rest = spec.partition("[")
        words = re.search(r"\]:[^:]*:\(([^)]*)\)$", rest)
        for name in re.findall(r"--[a-z][a-z-]*", names):
            specs[name] = words.group(1).split() if words else None
    return specs


def number(text):
    return fractions.Fraction(text)


class ValueLists(unittest.TestCase):
    """Each completion offers what --help says the program takes."""

    @classmethod
    def setUpClass(cls):
        cls.help = program_help()
        cls.zsh = zsh_specs()

    def offered(self, option):
        """(bash's words, zsh's words) after the option."""
        return bash_complete(["vorlan", option, ""]), self.zsh.get(option)

    def test_every_option_of_help_and_no_other(self):
        options = help_options(self.help)
        self.assertGreater(len(options), 20)
        self.assertEqual(set(bash_complete(["vorlan", ""])), options, "bash: vorlan <TAB>")
        self.assertEqual(set(bash_complete(["vorlan", "--"])), options, "bash: vorlan --<TAB>")
        self.assertEqual(set(self.zsh), options, "zsh: the options of _arguments")
        for prefix, words in [("--lo", ["--look"]), ("--sc", ["--scale", "--scaling", "--screenshots"]),
                              ("--record", ["--record", "--record-scale"]), ("--x", [])]:
            self.assertEqual(sorted(bash_complete(["vorlan-alt", prefix])), words, f"bash: vorlan-alt {prefix}<TAB>")

    def test_named_values_are_the_lists_of_help(self):
        lists = re.findall(r"(--[a-z-]+) \w+:\{([^}]*)\}", self.help)
        self.assertGreaterEqual(len(lists), 4, "the {a,b} lists of --help")
        for option, names in lists:
            for shell, words in zip(("bash", "zsh"), self.offered(option)):
                with self.subTest(shell=shell, option=option):
                    self.assertEqual(words, names.split(","))
        self.assertEqual(bash_complete(["vorlan", "--look", "crt"]), ["crt", "crt-curved"])
        self.assertEqual(bash_complete(["vorlan", "--speaker", "c"]), ["cone"])

    def ranges(self):
        """{option: (lowest, highest, default or None)} of the numbers --help bounds."""
        found = {o: (number(lo), number(hi), d) for o, lo, hi, d in
                 re.findall(r"(--[a-z-]+) \w+:(\d+)\.\.(\d+)(?:=(\S+))?", self.help)}
        record_scale = re.search(r"N = (\d+)\.\.(\d+)", described(self.help, "--record-scale"))
        speed = described(self.help, "--speed")
        pace = re.search(r"from (\d+(?:/\d+)?) to (\d+)", speed)
        self.assertTrue(record_scale and pace and "--scale" in found and "--volume" in found,
                        "the ranges of --scale, --volume, --record-scale and --speed in --help")
        found["--record-scale"] = (number(record_scale.group(1)), number(record_scale.group(2)), None)
        found["--speed"] = (number(pace.group(1)), number(pace.group(2)),
                            re.search(r"FACTOR=(\S+)", speed).group(1))
        return found

    def test_numbers_stay_in_the_ranges_of_help(self):
        # A short range is offered whole; a long one as a few values, its ends and default among them.
        for option, (lowest, highest, default) in self.ranges().items():
            for shell, words in zip(("bash", "zsh"), self.offered(option)):
                with self.subTest(shell=shell, option=option, help=f"{lowest}..{highest}"):
                    self.assertIsNotNone(words)
                    numbers = [number(w) for w in words if w != "host"]
                    if option == "--speed":
                        self.assertIn("host", words)
                    if highest - lowest < 20 and lowest.denominator == 1:
                        self.assertEqual(numbers, list(range(int(lowest), int(highest) + 1)))
                    else:
                        self.assertEqual((min(numbers), max(numbers)), (lowest, highest))
                        self.assertEqual(numbers, sorted(numbers))
                    if default:
                        self.assertIn(number(default), numbers, "the default " + default)

    def test_scenes_are_those_the_program_takes(self):
        refused = subprocess.run([ARGS.program, "--headless", "--start", "nowhere"], capture_output=True, text=True)
        first, last = map(int, re.search(r"S(\d+) to S(\d+)", refused.stderr).groups())
        scenes = [f"S{n}" for n in range(first, last + 1)]
        self.assertEqual(len(scenes), 20)
        for option in ("--start", "--end"):
            bash, zsh = self.offered(option)
            self.assertEqual(bash, scenes, "bash: " + option)
            self.assertEqual(zsh, scenes, "zsh: " + option)
        self.assertEqual(bash_complete(["vorlan", "--end", "S1"]), ["S1"] + [f"S{n}" for n in range(10, 20)])

    def test_key_times_get_nothing(self):
        self.assertEqual(bash_complete(["vorlan", "--keys", ""]), [])


class PathFolder:
    """A temporary folder holding FOLDERS and FILES."""

    def __enter__(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="completion_test.")
        self.root = self._tmp.name
        for name in FOLDERS:
            os.makedirs(os.path.join(self.root, name))
        for name in FILES:
            open(os.path.join(self.root, name), "w").close()
        return self

    def __exit__(self, *exc):
        self._tmp.cleanup()


def path_kinds(help_text):
    """{option: 'DIR' or 'FILE'} for every option of --help that takes a path."""
    return dict(re.findall(r"^\s+(--[a-z-]+) (DIR|FILE)\b", help_text, re.M))


# What each path option is for, by the program's own rules: folders always (a
# file may be named inside one), and the files the option can write.
FILE_KINDS = {
    "--record": lambda name: name.lower().endswith((".mkv", ".mp4")),
    "--wav": lambda name: name.lower().endswith(".wav"),
    "--trace": lambda name: True,
    "--keys-out": lambda name: True,
    "--subtitles": lambda name: name.lower().endswith(".vtt"),
}


class BashPaths:
    """COMPREPLY after a path option: each name one word, as the files are named."""
    loader = None

    def complete(self, folder, *words):
        return sorted(bash_complete(["vorlan", *words], loader=self.loader, cwd=folder.root))

    def test_every_path_option_offers_its_folders_and_files(self):
        kinds = path_kinds(program_help())
        self.assertEqual(len(kinds), 7, "--record, --wav, --trace, --keys-out, --subtitles FILE; --snapshots, --screenshots DIR")
        top_files = [f for f in FILES if "/" not in f]
        with PathFolder() as folder:
            for option, kind in kinds.items():
                wanted = sorted(FOLDERS + ([f for f in top_files if FILE_KINDS[option](f)] if kind == "FILE" else []))
                self.assertEqual(self.complete(folder, option, ""), wanted, f"{option} <TAB>")
                self.assertEqual(self.complete(folder, option, "=", ""), wanted, f"{option}=<TAB>")

    def test_typed_quotes_and_backslashes_are_undone_before_matching(self):
        cases = [
            (["--record", "my\\ s"], ["my shots", "my show.mkv"]),
            (["--record", '"my s'], ["my shots", "my show.mkv"]),
            (["--record", "'my sh'"], ["my shots", "my show.mkv"]),
            (["--wav", "it\\'"], ["it's here", "it's.wav"]),
            (["--wav", '"it\'s.'], ["it's.wav"]),
            (["--wav", "back\\\\"], ["back\\slash.wav"]),
            (["--trace", 'a\\"'], ['a"b.jsonl']),
            (["--trace", "'a\"b"], ['a"b.jsonl']),
            (["--wav", "out\\ dir/"], ["out dir/inside.wav"]),
            (["--record", "'out dir'/"], ["out dir/inside.mkv"]),
            (["--snapshots", "out"], ["out dir"]),
            (["--screenshots", "my\\ show"], []),  # a file, not a folder
        ]
        with PathFolder() as folder:
            for words, wanted in cases:
                self.assertEqual(self.complete(folder, *words), wanted, " ".join(words))


class TerminalBash:
    """An interactive bash on a terminal, the completion sourced, `vorlan` a
    function that prints the words it gets: what readline really puts on the line."""

    def __init__(self, shell, folder, loader=None):
        self.out = b""
        rc = os.path.join(folder, ".rc")
        with open(rc, "w") as f:
            if shell == "bash":
                f.write("bind 'set bell-style none'\n")
                if loader:
                    f.write(f"source '{loader}'\n")
                f.write(f"source '{bash_script()}'\n")
                f.write("vorlan() { printf 'ARGV'; printf '\\037%s' \"$@\"; printf '\\n'; }\n")
            else:
                f.write(f"fpath=('{os.path.dirname(zsh_script())}' $fpath)\n"
                        f"autoload -Uz compinit; compinit -u -D\n"
                        "vorlan() { printf 'ARGV'; printf '\\037%s' \"$@\"; printf '\\n'; }\n")
        command = (["bash", "--rcfile", rc, "--noprofile", "-i"] if shell == "bash" else ["zsh", "-f", "-i"])
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder, "TERM": "dumb",
               "INPUTRC": "/dev/null", "PS1": "$ ", "LC_ALL": "C.UTF-8"}
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            os.execvpe(command[0], command, env)
        if shell == "zsh":
            self.type(f"source {rc}; vorlan ready\n")
        else:
            self.type("vorlan ready\n")

    def type(self, keys):
        """The words `vorlan` got from the line typed."""
        os.write(self.fd, keys.encode())
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            found = re.search(rb"ARGV([^\r\n]*)\r?\n", self.out)
            if found:
                self.out = self.out[found.end():]
                return found.group(1).decode().split("\x1f")[1:]
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                try:
                    self.out += os.read(self.fd, 4096)
                except OSError:
                    break
        raise AssertionError(f"no answer to {keys!r}; the terminal shows {self.out[-400:]!r}")

    def close(self):
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        os.close(self.fd)


# Keys typed, and the words the command must get. A folder's name ends with /
# and the next key goes on in it; a file's name ends the word. Some lines are
# bash's only: zsh takes a value only as the next word, and keeps a quote the
# user opened open after a folder's name.
BASH_ONLY = ("--screenshots 'it", "--record \"ou", "--look=")
TYPED = [
    ("vorlan --snapshots my\tx\n", ["--snapshots", "my shots/x"]),
    ("vorlan --screenshots 'it\tx\n", ["--screenshots", "it's here/x"]),
    ("vorlan --wav my\\ s\tx\n", ["--wav", "my shots/x"]),
    ("vorlan --wav \"it's.\t\n", ["--wav", "it's.wav"]),
    ("vorlan --wav it\\'s.\tx\n", ["--wav", "it's.wav", "x"]),
    ("vorlan --wav ba\t\n", ["--wav", "back\\slash.wav"]),
    ("vorlan --trace a\t\n", ["--trace", 'a"b.jsonl']),
    ("vorlan --record pl\t\n", ["--record", "plain.MP4"]),
    ("vorlan --record ou\tinside.m\t\n", ["--record", "out dir/inside.mkv"]),
    ("vorlan --spea\tc\t\n", ["--speaker", "cone"]),
    ("vorlan --scal\ti\ti\t\n", ["--scaling", "integer"]),
    ("vorlan --look=crt-\t\n", ["--look=crt-curved"]),
    ("vorlan --keys '1' --wav it\\'s.\t\n", ["--keys", "1", "--wav", "it's.wav"]),
    ("vorlan --wav ~/ba\t\n", ["--wav", "{home}/back\\slash.wav"]),
    ("vorlan --record \"ou\tx\n", ["--record", "out dir/x"]),
]


def ptys_missing():
    """Why no pseudo-terminal can be had here (a chroot or container without any), or None."""
    try:
        primary, secondary = os.openpty()
    except OSError as e:
        return "no pseudo-terminal here (%s): the lines typed into a shell are not tried" % e.strerror
    os.close(primary)
    os.close(secondary)
    return None


class TerminalPaths:
    shell = "bash"
    loader = None

    def test_what_the_command_gets_from_the_line(self):
        missing = ptys_missing()
        if missing:
            print("skip: " + missing, file=sys.stderr)
            self.skipTest(missing)
        with PathFolder() as folder:
            terminal = TerminalBash(self.shell, folder.root, self.loader)
            try:
                for keys, words in TYPED:
                    if self.shell == "zsh" and any(line in keys for line in BASH_ONLY):
                        continue
                    words = [w.replace("{home}", folder.root) for w in words]
                    self.assertEqual(terminal.type(keys), words, repr(keys))
            finally:
                terminal.close()


class BashPathsAlone(BashPaths, unittest.TestCase):
    pass


class TerminalBashAlone(TerminalPaths, unittest.TestCase):
    pass


def loader_missing():
    return not os.path.isfile(ARGS.loader)


class WithLoader:
    """The same cases with bash-completion's loader sourced first."""

    @classmethod
    def setUpClass(cls):
        if loader_missing():
            raise unittest.SkipTest(ARGS.loader + " is missing (package bash-completion)")
        cls.loader = ARGS.loader


class BashPathsWithLoader(WithLoader, BashPaths, unittest.TestCase):
    pass


class TerminalBashWithLoader(WithLoader, TerminalPaths, unittest.TestCase):
    pass


class TerminalZsh(TerminalPaths, unittest.TestCase):
    shell = "zsh"

    @classmethod
    def setUpClass(cls):
        if not shutil.which("zsh"):
            raise unittest.SkipTest("zsh is not installed")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("source_dir")
    parser.add_argument("--loader", default=DEFAULT_LOADER)
    ARGS, rest = parser.parse_known_args()
    ARGS.source_dir = os.path.abspath(ARGS.source_dir)
    unittest.main(argv=[sys.argv[0], *rest])
