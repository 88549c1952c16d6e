#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Measure the tones in a mono 16-bit WAV file (the speaker's recording).

usage: measure_wav.py FILE.wav [START:END ...] [--segments]

  START:END   a time range in seconds (either side may be left out: "2.5:", ":1");
              for each range print the dominant frequency and the worst alias:
              the strongest component that is not a whole multiple of the
              dominant frequency, in dB relative to it (a square wave's
              harmonics are not aliases). Without ranges: the whole file.
  --segments  list the tone segments instead: start and length in seconds and
              milliseconds, and frequency, one line each, so note lengths can be
              checked. A segment ends at silence (2 ms) or where the half period
              changes by more than 3 % (or 0.25 samples, at high pitches).

Needs numpy: run it with /usr/bin/python3.
"""
import sys
import wave

import numpy as np


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 1:
            sys.exit(f"{path}: want 16-bit mono, got {8 * w.getsampwidth()}-bit x {w.getnchannels()}")
        rate = w.getframerate()
        samples = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)
    return samples, rate


def blackman_harris(n):
    x = 2 * np.pi * np.arange(n) / (n - 1)
    return 0.35875 - 0.48829 * np.cos(x) + 0.14128 * np.cos(2 * x) - 0.01168 * np.cos(3 * x)


def measure(x, rate):
    """(dominant Hz, worst alias dB) of a stretch; the window keeps leakage 92 dB down."""
    n = len(x)
    magnitude = np.abs(np.fft.rfft(x * blackman_harris(n)))
    bin_hz = rate / n
    peak = int(np.argmax(magnitude[1:-1])) + 1
    a, b, c = np.log(magnitude[peak - 1 : peak + 2] + 1e-300)
    f0 = (peak + 0.5 * (a - c) / (a - 2 * b + c)) * bin_hz
    hz = np.arange(len(magnitude)) * bin_hz
    nearest = np.round(hz / f0)
    # Main lobe 4 bins each side, plus room for the error of f0 at high harmonics.
    guard = (8 + 0.05 * nearest) * bin_hz
    aliases = magnitude[np.abs(hz - nearest * f0) > guard]
    worst = aliases.max() if aliases.size else 0.0
    return f0, 20 * np.log10(max(worst, 1e-300) / magnitude[peak])


def segments(x, rate):
    """Tone segments as (start s, length s, Hz).

    Edges are zero crossings with hysteresis (the signal must pass 10 % of its peak
    on each side); the stretch between two crossings is a half period. Every tone
    starts with its high half, so at a pitch change the half periods around the
    change are odd ones out, and the change lies where the new tone's first high
    half began. A tone needs three half periods to be seen.
    """
    level = np.abs(x).max()
    if level == 0:
        return []
    marked = np.flatnonzero(np.abs(x) > 0.1 * level)
    runs = np.split(marked, np.flatnonzero(np.diff(marked) > 0.002 * rate) + 1)  # 2 ms quiet is silence
    negative = x < 0
    raw = np.flatnonzero(negative[:-1] != negative[1:])  # x changes sign between raw[i] and raw[i] + 1
    raw_time = raw + x[raw] / (x[raw] - x[raw + 1])
    result = []
    for run in runs:
        sign = np.sign(x[run])
        edge = np.flatnonzero(sign[:-1] != sign[1:])
        crossing = raw_time[np.searchsorted(raw, run[edge + 1]) - 1]  # the last sign change before the far side
        high_after = sign[edge + 1] > 0  # the half period after crossing i is high
        half = np.diff(crossing)

        def agree(p, q):
            return abs(p - q) <= max(0.03 * max(p, q), 0.25)

        start, halves, j = float(run[0]), [], 0
        while j < len(half):
            if not halves or agree(half[j], np.mean(halves)):
                halves.append(half[j])
                j += 1
                continue
            # Odd one out: a new tone if three halves from here on agree with each other.
            def new_tone_at(k):
                if k + 3 > len(half):
                    return False
                mean = np.mean(half[k : k + 3])
                return all(agree(h, mean) for h in half[k : k + 3]) and not agree(mean, np.mean(halves))

            new = next((k for k in (j, j + 1, j + 2) if new_tone_at(k)), None)
            if new is None:
                j += 1
                continue
            change = crossing[new] if high_after[new] else crossing[new] - half[new]
            result.append((start, change, np.mean(halves)))
            start, halves, j = change, [], new
        result.append((start, run[-1] + 1.0, np.mean(halves) if halves else None))
    return [(s / rate, (e - s) / rate, rate / (2 * h) if h else float("nan")) for s, e, h in result]


def parse_range(text, duration):
    first, _, last = text.partition(":")
    return float(first) if first else 0.0, float(last) if last else duration


def main(argv):
    if len(argv) < 2 or argv[1] in ("-h", "--help"):
        sys.exit(__doc__)
    x, rate = read_wav(argv[1])
    options = [a for a in argv[2:] if a.startswith("--")]
    ranges = [a for a in argv[2:] if not a.startswith("--")]
    if "--segments" in options:
        print("start_s   length_ms   hz")
        for start, length, hz in segments(x, rate):
            print(f"{start:9.4f} {1000 * length:9.1f} {hz:9.1f}")
        return
    duration = len(x) / rate
    for text in ranges or [":"]:
        first, last = parse_range(text, duration)
        stretch = x[int(first * rate) : int(last * rate)]
        if len(stretch) < 64 or not stretch.any():
            print(f"{first:.3f}-{last:.3f} s: silent")
            continue
        f0, alias_db = measure(stretch, rate)
        print(f"{first:.3f}-{last:.3f} s: {f0:.2f} Hz, worst alias {alias_db:.1f} dB")


if __name__ == "__main__":
    main(sys.argv)
