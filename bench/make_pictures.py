#!/usr/bin/env python3
"""Writes 16-colour BMP pictures of pseudo-random colour indices for the benchmarks.

The indices come from a fixed seed, so every run and every machine converts the
same pictures. A negative height stores the rows top row first.
"""
import argparse
import random
import struct

SEED = 20240601
HEADERS = 14 + 40 + 64  # file header, info header, 16 palette entries


def palette():
    return b"".join(bytes(((i * 16) & 255, (255 - i * 16) & 255, (i * 37) & 255, 0)) for i in range(16))


def headers(width, height, image_bytes):
    head = struct.pack("<2sIHHI", b"BM", HEADERS + image_bytes, 0, 0, HEADERS)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, image_bytes, 2835, 2835, 16, 16)
    return head + info + palette()


def picture(width, height):
    rng = random.Random(f"{SEED}:{width}x{height}")
    pixel_bytes = (width + 1) // 2
    row_bytes = (width * 4 + 31) // 32 * 4
    padding = bytes(row_bytes - pixel_bytes)
    rows = b"".join(rng.randbytes(pixel_bytes) + padding for _ in range(abs(height)))
    return headers(width, height, len(rows)) + rows


def hostile(width, height):
    # The header claims the whole size; the file holds three rows' worth of bytes.
    rng = random.Random(f"{SEED}:hostile")
    return headers(width, height, (width * 4 + 31) // 32 * 4 * abs(height)) + rng.randbytes(300)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--size", required=True, help="WIDTHxHEIGHT, e.g. 320x200 or 100x-50")
    parser.add_argument("--out", required=True)
    parser.add_argument("--truncate", type=int, help="cut the file to this many bytes")
    parser.add_argument("--hostile", action="store_true", help="a header claiming the size over a tiny file")
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.lower().split("x"))
    data = hostile(width, height) if args.hostile else picture(width, height)
    if args.truncate is not None:
        data = data[: args.truncate]
    with open(args.out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
