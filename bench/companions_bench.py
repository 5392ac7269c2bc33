#!/usr/bin/env python3
"""Many exports in one scripted run, with and without NAME.h and NAME.inc:
the run writes its companions once at its end, so it should stay linear in
the exports and within 10 % of the run without them. Runs the two settings in
interleaved rounds and prints the median and least wall and CPU (user +
system) seconds of each, for each count of exports.

  python3 bench/companions_bench.py --binary build/veltrin [--rounds 5] [--exports 15000 30000]
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUTS = ("P.s", "P.s~", "P.h", "P.inc", "P.h~", "P.inc~")


def one_run(binary, work, keys, companions):
    for name in OUTPUTS:
        try:
            os.remove(os.path.join(work, name))
        except FileNotFoundError:
            pass
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    with open(keys, "rb") as stdin, open(os.devnull, "wb") as stdout:
        subprocess.run([binary, "P.BMP"], stdin=stdin, stdout=stdout, cwd=work, check=True, timeout=600,
                       env={"PATH": "/usr/bin:/bin", "LC_ALL": "C", "VELTRIN_COMPANIONS": companions})
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--exports", type=int, nargs="+", default=[15000, 30000])
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([sys.executable, os.path.join(HERE, "make_pictures.py"), "--size", "320x200", "--out",
                        os.path.join(work, "P.BMP")], check=True)
        print("| exports | companions | median wall s | least wall s | median CPU s | least CPU s |")
        print("|---:|---|---:|---:|---:|---:|")
        for count in args.exports:
            keys = os.path.join(work, f"keys{count}")
            with open(keys, "wb") as out:
                out.write(b" " + b"\r" * count + b"\x1b")  # an 8x8 block at the top left, count times
            times = {"0": [], "1": []}
            for _ in range(args.rounds):
                for companions in ("0", "1"):
                    times[companions].append(one_run(binary, work, keys, companions))
            for companions, label in (("0", "off"), ("1", "on")):
                wall = sorted(t[0] for t in times[companions])
                cpu = sorted(t[1] for t in times[companions])
                print(f"| {count:,} | {label} | {wall[len(wall) // 2]:.2f} | {wall[0]:.2f} | "
                      f"{cpu[len(cpu) // 2]:.2f} | {cpu[0]:.2f} |")


if __name__ == "__main__":
    main()
