#!/usr/bin/env python3
"""Reading an indexed PNG: a 4096x4096 picture of 4 bits a pixel, timed
against netpbm's pngtopnm on the same file, and its peak memory against the
4-bit BMP of the same pixels.

    bench/png_bench.py --binary build/veltrin [--side 4096] [--runs 10] [--work DIR]

Goals: veltrin's whole run on the PNG (information screen, decoding, the
picture loaded, Esc) takes at most 1.5 times what `pngtopnm x.png >/dev/null`
takes; its peak resident memory is at most the BMP run's plus the decoder's
buffers (libspng's rows and zlib's window, and the part of the compressed
file not yet given back: veltrin gives it back a MiB at a time), allowed
here as 2 MiB. Prints the figures and exits 1 when a goal is missed. Needs
python3 with Pillow (to write the PNG), netpbm, hyperfine and GNU time.
"""
import argparse
import json
import os
import shlex
import struct
import subprocess
import sys
import tempfile

DECODER_ALLOWANCE_KIB = 2048

# Sixteen colours of pixel art: entry 0 the magenta backdrop.
PALETTE = [(255, 0, 255), (0, 0, 0), (255, 255, 255), (255, 0, 0), (0, 192, 0), (32, 64, 224), (240, 240, 128),
           (96, 32, 16), (0, 128, 128), (128, 0, 128), (200, 200, 200), (64, 64, 64), (255, 128, 0), (0, 255, 255),
           (128, 128, 255), (16, 96, 32)]


def picture_rows(side):
    """Index rows (one byte a pixel) of a tiled sheet: 8x8 tiles of 61 kinds
    in runs and gradients, so it compresses as drawn art does, not as noise."""
    tiles = []
    for kind in range(61):
        tile = []
        for y in range(8):
            tile.append(bytes(((x * (kind % 7 + 1) + y * (kind % 5) + kind) // 3) % 16 for x in range(8)))
        tiles.append(tile)
    rows = []
    for ty in range(side // 8):
        strip = [(ty * 31 + tx * 17 + (tx * ty) % 11) % 61 for tx in range(side // 8)]
        for y in range(8):
            rows.append(b"".join(tiles[k][y] for k in strip))
    return rows


def write_pictures(work, side):
    from PIL import Image
    png, bmp = os.path.join(work, "sheet.png"), os.path.join(work, "sheet.bmp")
    if os.path.exists(png) and os.path.exists(bmp):
        return png, bmp
    rows = picture_rows(side)
    im = Image.frombytes("P", (side, side), b"".join(rows))
    im.putpalette([v for c in PALETTE for v in c])
    im.save(png, bits=4)
    # The BMP of the same palette and pixels: 40-byte header, bottom-up, two pixels a byte.
    row_bytes = (side * 4 + 31) // 32 * 4
    body = bytearray()
    for row in reversed(rows):
        packed = bytes((row[x] << 4) | row[x + 1] for x in range(0, side, 2))
        body += packed + bytes(row_bytes - len(packed))
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    offset = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 4, 0, len(body), 2835, 2835, 16, 16)
    with open(bmp, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) + info + table + body)
    return png, bmp


def median_seconds(command, runs, cwd):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        path = out.name
    subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", "2", "--runs", str(runs), "--export-json", path,
                    "sh -c " + shlex.quote(command)], cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    with open(path) as f:
        result = json.load(f)["results"][0]
    os.unlink(path)
    return result["median"]


def peak_kib(command, cwd):
    with tempfile.NamedTemporaryFile(suffix=".rss", delete=False) as out:
        path = out.name
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", path, "sh", "-c", command], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(path) as f:
        peak = int(f.read().split()[-1])
    os.unlink(path)
    return peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--side", type=int, default=4096)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    work = args.work or tempfile.mkdtemp(prefix="veltrin-png-bench-")
    os.makedirs(work, exist_ok=True)
    png, bmp = write_pictures(work, args.side)
    with open(os.path.join(work, "keys"), "wb") as f:
        f.write(b" \033")  # the prompt, then Esc once the picture is loaded
    runs = {
        "pngtopnm": f"pngtopnm {shlex.quote(png)} >/dev/null",
        "veltrin PNG": f"{shlex.quote(binary)} sheet.png <keys >/dev/null",
        "veltrin BMP": f"{shlex.quote(binary)} sheet.bmp <keys >/dev/null",
    }
    times = {name: median_seconds(command, args.runs, work) for name, command in runs.items()}
    peaks = {name: min(peak_kib(command, work) for _ in range(3)) for name, command in runs.items()}
    print(f"{args.side}x{args.side} 4-bit picture: PNG {os.path.getsize(png)} bytes, BMP {os.path.getsize(bmp)} bytes")
    for name in runs:
        print(f"  {name:12s} {times[name] * 1000:8.1f} ms median of {args.runs}, peak {peaks[name] / 1024:6.1f} MiB")
    ratio = times["veltrin PNG"] / times["pngtopnm"]
    budget = peaks["veltrin BMP"] + DECODER_ALLOWANCE_KIB
    time_ok, memory_ok = ratio <= 1.5, peaks["veltrin PNG"] <= budget
    print(f"time: veltrin on the PNG is {ratio:.2f}x pngtopnm (goal: at most 1.5x): {'met' if time_ok else 'MISSED'}")
    print(f"memory: {peaks['veltrin PNG'] / 1024:.1f} MiB against the BMP's {peaks['veltrin BMP'] / 1024:.1f} MiB "
          f"+ {DECODER_ALLOWANCE_KIB // 1024} MiB for the decoder: {'met' if memory_ok else 'MISSED'}")
    return 0 if time_ok and memory_ok else 1


if __name__ == "__main__":
    sys.exit(main())
