#!/usr/bin/env python3
"""The CPU of one Enter, and of one move, in the terminal display, by how
many blocks the file already holds.

  enter_cost_bench.py --binary build/veltrin [--baseline OLD] [--blocks 10 10000] [--keys 200] [--rounds 3]

For each count of blocks: a run in the terminal display (a pseudo-terminal
of 100 x 40, companions on) replays that many Enters of a one-tile frame
(VELTRIN_REPLAY), so that the file holds them and the display shows them as
the run's own; then it is typed first `--keys` moves (a right arrow, then a
left one), then `--keys` Enters, each once the screen has shown the one
before. The
CPU is the kernel's own count of time on the processor (/proc/PID/schedstat,
nanoseconds) of the run's threads and of its write helper, read before and
after each stretch, so the waits in between cost nothing. An Enter is
taken as done once the file has grown and the screen is still. The builds take
turns in each round; the table gives the median over the rounds, in
microseconds a key.
"""

import argparse
import fcntl
import os
import select
import shutil
import statistics
import sys
import struct
import subprocess
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from builds import build_folders, environment  # noqa: E402


def cpu_ns(pid, helpers):
    """The time on the CPU of the run's threads and of the helpers seen so far."""
    total = 0
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                helpers.update(int(c) for c in f.read().split())
    except OSError:
        pass
    for helper in helpers:
        try:
            with open("/proc/%d/schedstat" % helper) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


class Terminal:
    def __init__(self, binary, folder, replay):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 100, 0, 0))
        env = environment({"TERM": "xterm-256color", "VELTRIN_DISPLAY": "terminal", "VELTRIN_REPLAY": replay})
        self.child = subprocess.Popen([binary, "P.BMP"], stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                                      cwd=folder, env=env, start_new_session=True)
        os.close(slave)
        self.seen = b""

    def wait_for(self, text, seconds=30):
        deadline = time.monotonic() + seconds
        while text not in self.seen:
            left = deadline - time.monotonic()
            if left <= 0 or self.child.poll() is not None:
                raise RuntimeError("the screen never showed %r" % text)
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                self.seen += os.read(self.master, 1 << 16)
        self.seen = self.seen[self.seen.index(text) + len(text):]

    def drain(self, seconds=0.05):
        """Reads the screen until it has been still for `seconds`."""
        while True:
            ready, _, _ = select.select([self.master], [], [], seconds)
            if not ready:
                return
            self.seen += os.read(self.master, 1 << 16)

    def type(self, keys):
        os.write(self.master, keys)

    def close(self):
        self.type(b"\x1b")
        self.child.wait(30)
        os.close(self.master)


def measure(binary, folder, blocks, keys):
    for name in os.listdir(folder):
        if name != "P.BMP":
            os.remove(os.path.join(folder, name))
    replay = os.path.join(folder, "replay")
    with open(replay, "wb") as f:
        f.write(b" " + b"\r" * blocks)
    term = Terminal(binary, folder, replay)
    helpers = set()
    try:
        # The replay's blocks are the run's own: the display shows them all.
        term.wait_for(b" %d -> " % blocks, 300)  # "next 10 -> P.s", or "next block 10 -> P.s"
        term.drain(0.3)
        # Moves: right and left in turn, each once the screen is still.
        before = cpu_ns(term.child.pid, helpers)
        for i in range(keys):
            term.type(b"\x1b[C" if i % 2 == 0 else b"\x1b[D")
            term.drain(0.01)
        moves = (cpu_ns(term.child.pid, helpers) - before) / keys
        term.drain(0.2)
        before = cpu_ns(term.child.pid, helpers)
        output = os.path.join(folder, "P.s")
        for i in range(keys):
            size = os.stat(output).st_size
            term.type(b"\r")
            # The block is on the disk before the screen says so; then the screen settles.
            deadline = time.monotonic() + 30
            while os.stat(output).st_size == size:
                if time.monotonic() > deadline:
                    raise RuntimeError("block %d was never written" % (blocks + i))
                term.drain(0.001)
            term.drain(0.005)
        enters = (cpu_ns(term.child.pid, helpers) - before) / keys
    finally:
        term.close()
    return enters / 1000, moves / 1000, open(os.path.join(folder, "P.s"), "rb").read()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--baseline")
    parser.add_argument("--blocks", type=int, nargs="+", default=[10, 10000])
    parser.add_argument("--keys", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    builds, work, folders = build_folders(
        args.binary, args.baseline, "veltrin-enter-bench-",
        lambda path: subprocess.run(["python3", os.path.join(HERE, "make_pictures.py"), "--size", "320x200",
                                     "--out", path], check=True))
    results = {}
    for _ in range(args.rounds):
        for blocks in args.blocks:
            outputs = set()
            for name, binary in builds:
                enter, move, output = measure(binary, folders[name], blocks, args.keys)
                results.setdefault((name, blocks), []).append((enter, move))
                outputs.add(output)
            if len(outputs) != 1:
                print("the builds' NAME.s differ after %d blocks" % blocks)
    print("| build | blocks in the file | CPU µs an Enter | CPU µs a move |")
    print("|---|---:|---:|---:|")
    for name, _ in builds:
        for blocks in args.blocks:
            runs = results[(name, blocks)]
            print("| %s | %d | %.0f | %.0f |" % (name, blocks, statistics.median(r[0] for r in runs),
                                               statistics.median(r[1] for r in runs)))
        first, last = args.blocks[0], args.blocks[-1]
        ratio = statistics.median(r[0] for r in results[(name, last)]) / statistics.median(
            r[0] for r in results[(name, first)])
        print("%s: an Enter at block %d costs %.2f x one at block %d" % (name, last, ratio, first))
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
