#!/usr/bin/env python3
"""Per-export and replay costs, side by side with another build.

  replay_bench.py --binary build/veltrin [--baseline OLD] [--rounds 5]

Two cases, each timed in interleaved rounds (the builds take turns, so a
busy machine weighs on both alike), each round's output compared byte for
byte between the builds:

  - 30,000 one-tile exports in one scripted run (keys piped in);
  - a VELTRIN_REPLAY of 1,000 and of 4,000 Enters (each after a move) in the
    terminal display, in a pseudo-terminal of 100 x 40, until the run has
    taken the replay and the Esc typed after it.

Prints the median of each, and the ratio of the 4,000-Enter replay to the
1,000-Enter one.
"""

import argparse
import fcntl
import os
import select
import shutil
import statistics
import struct
import sys
import subprocess
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from builds import build_folders, environment  # noqa: E402


def scripted(binary, folder, keys):
    for name in os.listdir(folder):
        if name != "P.BMP":
            os.remove(os.path.join(folder, name))
    start = time.monotonic()
    subprocess.run([binary, "P.BMP"], input=keys, cwd=folder, env=environment({}), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    return time.monotonic() - start, open(os.path.join(folder, "P.s"), "rb").read()


def replayed(binary, folder, replay):
    for name in os.listdir(folder):
        if name not in ("P.BMP", "replay"):
            os.remove(os.path.join(folder, name))
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 100, 0, 0))
    env = environment({"TERM": "xterm-256color", "VELTRIN_DISPLAY": "terminal", "VELTRIN_REPLAY": replay})
    start = time.monotonic()
    child = subprocess.Popen([binary, "P.BMP"], stdin=slave, stdout=slave, stderr=subprocess.DEVNULL, cwd=folder,
                             env=env, start_new_session=True)
    os.close(slave)
    os.write(master, b"\x1b")  # taken once the replay is
    while child.poll() is None:
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                os.read(master, 1 << 16)
            except OSError:
                break
    child.wait()
    elapsed = time.monotonic() - start
    os.close(master)
    return elapsed, open(os.path.join(folder, "P.s"), "rb").read()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--baseline")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    builds, work, folders = build_folders(
        args.binary, args.baseline, "veltrin-replay-bench-",
        lambda path: shutil.copy(os.path.join(HERE, "..", "examples", "logo.bmp"), path))
    replays = {}
    for enters in (1000, 4000):
        replays[enters] = os.path.join(work, "replay%d" % enters)
        with open(replays[enters], "w") as f:
            f.write(" " + "M\r" * enters)
    cases = [("30,000 one-tile exports, scripted", lambda b, d: scripted(b, d, b" " + b"\r" * 30000 + b"\x1b"))]
    for enters in (1000, 4000):
        cases.append(("replay of %d Enters, terminal display" % enters,
                      lambda b, d, e=enters: replayed(b, d, replays[e])))
    times = {(case, name): [] for case, _ in cases for name, _ in builds}
    for _ in range(args.rounds):
        for case, run in cases:
            outputs = set()
            for name, binary in builds:
                elapsed, output = run(binary, folders[name])
                times[(case, name)].append(elapsed)
                outputs.add(output)
            if len(outputs) != 1:
                print("the builds' NAME.s differ for: " + case)
    for case, _ in cases:
        line = case + ":"
        for name, _ in builds:
            line += "  %s %.3f s" % (name, statistics.median(times[(case, name)]))
        if args.baseline:
            line += "  (%.2f x)" % (statistics.median(times[(case, "this build")]) / statistics.median(times[(case, "before")]))
        print(line)
    for name, _ in builds:
        ratio = statistics.median(times[(cases[2][0], name)]) / statistics.median(times[(cases[1][0], name)])
        print("%s: a replay of 4,000 Enters takes %.2f x one of 1,000" % (name, ratio))
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
