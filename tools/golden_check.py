#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compare a run's trace (with frames) and WAV against the pinned known-good show.

usage: golden_check.py PROGRAM TRACE [WAV]

  PROGRAM  vorlan or vorlan-alt: which pinned show of tests/golden_values.inc
  TRACE    the run's `--trace FILE --trace-frames` output
  WAV      the run's `--wav FILE` output

The digests are those of tests/golden_test.cpp: FNV-1a 64 over the frames'
picture digests (8 bytes each, little-endian), over the WAV's bytes and over the
trace's bytes. Prints what differs; exit status 0 when all agree, 1 otherwise.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OFFSET, PRIME, MASK = 14695981039346656037, 1099511628211, (1 << 64) - 1


def fnv(data, hash_=OFFSET):
    for byte in data:
        hash_ = ((hash_ ^ byte) * PRIME) & MASK
    return hash_


def pinned(program):
    text = open(os.path.join(ROOT, "tests", "golden_values.inc")).read()
    name = {"vorlan": "golden_vorlan", "vorlan-alt": "golden_vorlan_alt"}[program]
    block = re.search(r"const Pinned %s\{\{.*?\}, (0x[0-9a-f]+)ull, (\d+), (0x[0-9a-f]+)ull, (0x[0-9a-f]+)ull\};" % name,
                      text, re.S)
    frames, count, wav, trace = block.groups()
    return int(frames, 16), int(count), int(wav, 16), int(trace, 16)


def measured(trace_bytes, wav_bytes):
    frames = OFFSET
    count = 0
    for line in trace_bytes.split(b"\n"):
        if line.startswith(b'{"event":"frame"'):
            digest = int(re.search(rb'"digest":"([0-9a-f]+)"', line).group(1), 16)
            frames = fnv(digest.to_bytes(8, "little"), frames)
            count += 1
    # The pinned trace is the known-good build's, from before captions were traced.
    pinned_lines = b"".join(line for line in trace_bytes.splitlines(keepends=True)
                            if not line.startswith(b'{"event":"caption"'))
    return frames, count, fnv(wav_bytes) if wav_bytes is not None else None, fnv(pinned_lines)


def main(argv):
    if len(argv) not in (3, 4) or argv[1] not in ("vorlan", "vorlan-alt"):
        sys.stderr.write(__doc__)
        return 2
    program = argv[1]
    trace = open(argv[2], "rb").read()
    wav = open(argv[3], "rb").read() if len(argv) == 4 else None
    want = pinned(program)
    got = measured(trace, wav)
    names = ("the per-frame digest sequence", "the frame count", "the WAV bytes", "the trace bytes")
    bad = [i for i in range(4) if got[i] is not None and got[i] != want[i]]
    for i in bad:
        print("%s: %s differs: %s, pinned %s" % (program, names[i], hex(got[i]) if i != 1 else got[i],
                                                 hex(want[i]) if i != 1 else want[i]))
    if not bad:
        print("%s: %d frames%s and the trace equal the pinned show" % (program, got[1], ", the WAV" if wav else ""))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
