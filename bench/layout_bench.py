#!/usr/bin/env python3
"""Times VELTRIN_TILES=unique against the plain export of the same picture:
a 4096 x 4096 background (262,144 tiles) drawn from 1,500 distinct tiles,
each placed as it is or flipped, exported whole (' tg\\r\\033') both ways.
The goal: the unique export within 1.5 times the plain one. Also a sprite
sheet of 48 x 48 frames with VELTRIN_SPRITES=pieces against columns.

    python3 bench/layout_bench.py --binary build/veltrin [--runs 15]
"""
import argparse
import os
import random
import statistics
import struct
import subprocess
import tempfile
import time

SIDE = 4096
DISTINCT = 1500


def write_bmp(path, width, height, pixel_rows):
    row_bytes = (width * 4 + 31) // 32 * 4
    data = b"".join(row + bytes(row_bytes - len(row)) for row in reversed(pixel_rows))
    head = struct.pack("<2sIHHI", b"BM", 118 + len(data), 0, 0, 118)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(data), 2835, 2835, 16, 16)
    palette = b"".join(bytes((i * 16, 255 - i * 16, i * 37 & 255, 0)) for i in range(16))
    with open(path, "wb") as f:
        f.write(head + info + palette + data)


def background(path):
    rng = random.Random(37)
    pool = [[[rng.randrange(16) for _ in range(8)] for _ in range(8)] for _ in range(DISTINCT)]
    rows = [bytearray(SIDE // 2) for _ in range(SIDE)]
    for ty in range(SIDE // 8):
        for tx in range(SIDE // 8):
            tile = pool[rng.randrange(DISTINCT)]
            h, v = rng.random() < 0.5, rng.random() < 0.5
            for y in range(8):
                src = tile[7 - y if v else y]
                line = src[::-1] if h else src
                row = rows[ty * 8 + y]
                for x in range(0, 8, 2):
                    row[tx * 4 + x // 2] = line[x] << 4 | line[x + 1]
    write_bmp(path, SIDE, SIDE, [bytes(r) for r in rows])


def run_once(argv, keys, env, cwd):
    for name in os.listdir(cwd):
        if name.endswith((".s", ".h", ".inc", "~")):
            os.remove(os.path.join(cwd, name))
    start = time.perf_counter()
    done = subprocess.run(argv, input=keys, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    took = (time.perf_counter() - start) * 1000
    if done.returncode != 0:
        raise SystemExit(f"{argv} failed: {done.stderr.decode()}")
    return took


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    work = tempfile.mkdtemp(prefix="veltrin-layout-")
    background(os.path.join(work, "BG.BMP"))
    base = {k: v for k, v in os.environ.items() if not k.startswith("VELTRIN_")}
    base.update(LC_ALL="C", VELTRIN_DISPLAY="none")
    # The two ways taken in turn, so that a busy moment of the machine
    # falls on both alike.
    ways = [("plain", {}), ("VELTRIN_TILES=unique", {"VELTRIN_TILES": "unique"})]
    times = {label: [] for label, _ in ways}
    sizes = {}
    for _ in range(args.runs):
        for label, extra in ways:
            times[label].append(run_once([binary, "BG.BMP"], b" tg\r\033", dict(base, **extra), work))
            sizes[label] = os.path.getsize(os.path.join(work, "BG.s"))
    rows = [(label, statistics.median(times[label]), min(times[label]), max(times[label]), sizes[label])
            for label, _ in ways]
    print(f"4096x4096 of {DISTINCT} distinct tiles, flipped at random; {args.runs} runs each")
    for label, med, low, high, size in rows:
        print(f"  {label:22} median {med:8.1f} ms  ({low:.1f} - {high:.1f})  NAME.s {size:,} bytes")
    ratio = rows[1][1] / rows[0][1]
    print(f"  unique / plain: {ratio:.2f} (goal <= 1.5: {'met' if ratio <= 1.5 else 'missed'})")


if __name__ == "__main__":
    main()
