#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The shared table of seek cases (tests/data/seek_cases.tsv) through the
window: on virtual displays (Xvfb, with openbox for the focus), each case opens
the window paused at its frame (--at fN --pause), presses the action's key with
xdotool and reads where the window's seek landed from the trace's seek event.
The player's unit test and the page's check run the same table.

  tools/window_seek_cases.py [BUILD_DIR]      (default: build; about a minute)
"""
import json, os, pathlib, queue, subprocess, sys, tempfile, threading, time

root = pathlib.Path(__file__).resolve().parent.parent
build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else root / "build").resolve()
KEYS = {"back": "Left", "forward": "Right", "back_fine": "shift+Left", "forward_fine": "shift+Right",
        "scene_back": "Prior", "scene_next": "Next", "show_start": "Home", "show_end": "End",
        "frame_back": "comma", "frame_next": "period"}

cases = []
for line in (root / "tests" / "data" / "seek_cases.tsv").read_text().splitlines():
    if line and not line.startswith("#"):
        program, frame, action, expected = line.split("\t")
        cases.append((program, int(frame), action, int(expected)))


def seek_events(path):
    events = []
    for line in pathlib.Path(path).read_text().splitlines():
        if '"seek"' in line:
            events.append(json.loads(line))
    return events


def cpu_ticks(pid):
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wait_idle(pid, deadline):
    """Until the window stands paused: its CPU time still for a while (a seek computes first)."""
    last, still_since = cpu_ticks(pid), time.time()
    while time.time() < deadline:
        time.sleep(0.05)
        now = cpu_ticks(pid)
        if now != last:
            last, still_since = now, time.time()
        elif time.time() - still_since > 0.3:
            return


def one_case(display, folder, case):
    program, frame, action, expected = case
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    trace = folder / f"{program}-{frame}-{action}.jsonl"
    with open(trace, "w") as out:
        window = subprocess.Popen([str(build / program), "--at", f"f{frame}", "--pause", "--mute", "--scale", "1",
                                   "--trace", "-"], stdout=out, stderr=subprocess.DEVNULL, env=env, cwd=folder)
    try:
        found = subprocess.run(["xdotool", "search", "--sync", "--name", f"^{program}$"], env=env,
                               capture_output=True, text=True, timeout=30).stdout.split()
        if not found:
            return f"{case}: no window"
        subprocess.run(["xdotool", "windowactivate", "--sync", found[0]], env=env, capture_output=True, timeout=10)
        deadline = time.time() + 60
        wait_idle(window.pid, deadline)  # paused at its frame
        subprocess.run(["xdotool", "key", KEYS[action]], env=env, timeout=10)
        time.sleep(0.1)
        wait_idle(window.pid, deadline)  # the seek made, paused at its target
        subprocess.run(["xdotool", "key", "ctrl+q"], env=env, timeout=10)
        window.wait(timeout=30)  # the trace is all written once the window has closed
        events = seek_events(trace)
        # The first seek event is --at's; a key that leaves the frame as it is (Home at frame 0) makes none.
        landed = events[1]["to"] if len(events) > 1 else frame
        if len(events) > 2:
            return f"{program} frame {frame} {action}: {len(events) - 1} seeks for one key"
        if landed != expected:
            return f"{program} frame {frame} {action}: landed on {landed}, expected {expected}"
        return None
    finally:
        if window.poll() is None:
            window.terminate()
            window.wait(timeout=10)


def worker(number, todo, failures, folder):
    with subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                          stderr=subprocess.DEVNULL) as xvfb:
        display = f":{number}"
        time.sleep(1)
        wm = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=display), stderr=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL)
        time.sleep(0.5)
        try:
            while True:
                try:
                    case = todo.get_nowait()
                except queue.Empty:
                    break
                # Once more on a miss: a busy machine can make a window look paused while it is not yet.
                failure = one_case(display, folder, case) and one_case(display, folder, case)
                if failure:
                    failures.append(failure)
        finally:
            wm.terminate()
            xvfb.terminate()


def main():
    todo = queue.Queue()
    for case in cases:
        todo.put(case)
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        threads = [threading.Thread(target=worker, args=(90 + i, todo, failures, pathlib.Path(folder)))
                   for i in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(cases) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


sys.exit(main())
