#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""How far the window's pictures are from their sound, measured from outside.

tools/av_sync.sh runs the pieces; each is a subcommand:

  av_sync.py capture LOG < raw        read the sound server's monitor (s16le mono
                                      48 kHz) from standard input, appending each
                                      read's arrival time (CLOCK_MONOTONIC ns) and
                                      byte count to LOG, the samples to LOG.raw
  av_sync.py poll FB X Y SCALE SECONDS OUT
                                      poll Xvfb's frame buffer file FB (XWD) for
                                      SECONDS; whenever the window's picture at
                                      X,Y (SCALE x 320x240) changes, keep its
                                      320x200 block centres and the time in OUT (.npz)
  av_sync.py analyse REF.wav REF.mkv CAPTURE_LOG PICTURES.npz
                                      match each picture change to the frame it
                                      shows (REF.mkv: the run recorded from its
                                      start) and the monitor's sound to
                                      REF.wav sample for sample, and print the
                                      offset of each picture from its frame's
                                      first sample (positive: the picture came first)

Needs numpy: run it with /usr/bin/python3.
"""
import os
import struct
import sys
import time

import numpy as np

RATE = 48000
TIMER_HZ = 1193182
FRAME_CLOCKS = 19912


def capture(log_path):
    with open(log_path, "w") as log, open(log_path + ".raw", "wb") as raw:
        total = 0
        while True:
            data = os.read(0, 65536)
            if not data:
                break
            now = time.monotonic_ns()
            total += len(data)
            raw.write(data)
            log.write("%d %d\n" % (now, total))
            log.flush()


def block_centres(x, y, scale):
    """Screen coordinates of each CGA pixel's centre in a 4:3 window picture."""
    xs = x + ((np.arange(320) + 0.5) * scale).astype(np.int64)
    ys = y + ((np.arange(200) + 0.5) * 1.2 * scale).astype(np.int64)
    return xs, ys


def poll(fb_path, x, y, scale, seconds, out):
    with open(fb_path, "rb") as f:
        header = f.read(100)
    header_size, _, _, _, width, height = struct.unpack(">6I", header[:24])
    bits_per_pixel, bytes_per_line = struct.unpack(">2I", header[44:52])
    ncolours = struct.unpack(">I", header[76:80])[0]
    offset = header_size + 12 * ncolours
    assert bits_per_pixel == 32, bits_per_pixel
    fb = np.memmap(fb_path, dtype="<u4", mode="r", offset=offset, shape=(height, bytes_per_line // 4))
    xs, ys = block_centres(x, y, scale)
    sub_y, sub_x = ys[::2], xs[::4]  # the change test: every other line, every fourth column
    times, shots = [], []
    last = None
    end = time.monotonic_ns() + int(seconds * 1e9)
    while True:
        now = time.monotonic_ns()
        if now > end:
            break
        probe = fb[sub_y[:, None], sub_x[None, :]]
        if last is None or not np.array_equal(probe, last):
            seen = time.monotonic_ns()
            full = fb[ys[:, None], xs[None, :]]  # 0x00RRGGBB
            full = np.stack([(full >> 16) & 255, (full >> 8) & 255, full & 255], axis=-1).astype(np.uint8)
            times.append((now + seen) // 2)
            shots.append(full)
            last = probe.copy()
        time.sleep(0.0003)
    np.savez_compressed(out, times=np.array(times, dtype=np.int64), shots=np.array(shots, dtype=np.uint8))


def read_wav(path):
    import wave
    with wave.open(path, "rb") as w:
        return np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.int32)


def read_pictures(mkv_path):
    """The recording's pictures as {RGB bytes: [frame numbers where it appears]}:
    the recording keeps a frame only where the picture changed."""
    import subprocess
    pts = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "frame=pts_time",
                          "-of", "csv=p=0", mkv_path], capture_output=True, text=True, check=True).stdout.split()
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", mkv_path, "-fps_mode", "passthrough", "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
    frames = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 200, 320, 3)
    table = {}
    for t, f in zip(pts, frames):
        table.setdefault(f.tobytes(), []).append(round(float(t) * TIMER_HZ / FRAME_CLOCKS))
    return table


def analyse(wav_path, mkv_path, capture_log, pictures_path):
    ref = read_wav(wav_path)
    table = read_pictures(mkv_path)
    log = np.loadtxt(capture_log, dtype=np.int64).reshape(-1, 2)
    heard = np.fromfile(capture_log + ".raw", dtype="<i2").astype(np.int32)
    pics = np.load(pictures_path)
    times, shots = pics["times"], pics["shots"]
    # The arrival of captured sample k: the earliest any read brought it, the one
    # least delayed (the monitor runs on the system clock: 48000 samples a second).
    reads_at, reads_end = log[:, 0], log[:, 1] // 2
    base = reads_at - reads_end * 1e9 / RATE  # when sample 0 would have arrived, by each read
    offsets, matched, shift = [], 0, None
    for t, shot in zip(times, shots):
        numbers = table.get(shot.tobytes())
        if not numbers or len(numbers) > 1 or numbers[0] == 0:
            continue  # not a picture of the run, or one that comes back: no one moment
        n = numbers[0]
        matched += 1
        first = n * FRAME_CLOCKS * RATE // TIMER_HZ  # frame n's first sample in the reference
        k = locate(heard, ref, first, None if shift is None else first + shift)
        if k is None:
            continue
        shift = k - first
        near = np.abs(reads_end - k) < RATE
        if not near.any():
            continue
        arrival = base[near].min() + k * 1e9 / RATE
        offsets.append((n, (arrival - t) / 1e6))
    return offsets, matched, len(times)


def locate(heard, ref, first, guess):
    """The capture index of reference sample `first`, matched exactly over 0.2 s
    (near `guess` when there is one); None if not found."""
    length = RATE // 5
    lo, hi = first - length // 2, first + length // 2
    if lo < 0 or hi > len(ref) or not np.any(ref[lo:hi]):
        return None
    piece = ref[lo:hi].astype(np.float64)
    search_lo, search_hi = 0, len(heard)
    if guess is not None:
        search_lo, search_hi = max(0, guess - RATE - length), min(len(heard), guess + RATE + length)
    part = heard[search_lo:search_hi]
    if len(part) < len(piece):
        return None
    size = 1 << int(np.ceil(np.log2(len(part) + len(piece))))
    corr = np.fft.irfft(np.fft.rfft(part.astype(np.float64), size) * np.conj(np.fft.rfft(piece, size)), size)
    corr = corr[: len(part) - len(piece) + 1]
    for at in np.argsort(corr)[::-1][:5]:
        if np.array_equal(part[at : at + len(piece)], ref[lo:hi]):
            return search_lo + int(at) + (first - lo)
    if guess is not None:
        return locate(heard, ref, first, None)
    return None


def main():
    cmd = sys.argv[1]
    if cmd == "capture":
        capture(sys.argv[2])
    elif cmd == "poll":
        poll(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6]), sys.argv[7])
    elif cmd == "analyse":
        offsets, matched, changes = analyse(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
        for n, ms in offsets:
            print("frame %d %.2f ms" % (n, ms))
        if offsets:
            o = np.array([ms for _, ms in offsets])
            print("%d picture changes, %d matched to a frame, %d timed against their sound: "
                  "picture ahead of its sound by %.1f ms median, %.1f .. %.1f ms (min .. max)"
                  % (changes, matched, len(o), np.median(o), o.min(), o.max()))
        else:
            print("%d picture changes, %d matched, none timed" % (changes, matched))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
