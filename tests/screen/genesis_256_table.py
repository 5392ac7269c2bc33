#!/usr/bin/env python3
"""Prints the table the Genesis-colour test compares with: for each of the
512 Genesis colours (levels 0-7 a channel, shown at the brightness measured
on the console: 0 52 87 116 144 172 206 255) the xterm-256 index 16-255
nearest in CIELAB. The Lab values come from ImageMagick (convert ...
-colorspace Lab), not from the program, so the two are worked out apart.
Ties go to the lower index. Also prints the closest call (the smallest gap
between the nearest and the next), which must stay far above rounding."""
import re
import subprocess

DAC = [0, 52, 87, 116, 144, 172, 206, 255]
CUBE = [0, 95, 135, 175, 215, 255]


def xterm(index):
    if index >= 232:
        level = 8 + 10 * (index - 232)
        return (level, level, level)
    c = index - 16
    return (CUBE[c // 36], CUBE[c // 6 % 6], CUBE[c % 6])


def main():
    indices = list(range(16, 256))
    genesis = [(DAC[c >> 6], DAC[c >> 3 & 7], DAC[c & 7]) for c in range(512)]
    colours = [xterm(i) for i in indices] + genesis
    ppm = b"P6 %d 1 255\n" % len(colours) + bytes(v for c in colours for v in c)
    text = subprocess.run(["convert", "ppm:-", "-colorspace", "Lab", "txt:-"], input=ppm, capture_output=True,
                          check=True).stdout.decode()
    labs = [tuple(map(float, m.group(1).split(","))) for m in re.finditer(r"cielab\(([^)]*)\)", text)]
    assert len(labs) == len(colours)
    xterm_lab = dict(zip(indices, labs[:240]))
    table, closest = [], float("inf")
    for lab in labs[240:]:
        distance = {i: sum((p - q) ** 2 for p, q in zip(lab, xterm_lab[i])) ** 0.5 for i in indices}
        ranked = sorted(indices, key=lambda i: (distance[i], i))
        table.append(ranked[0])
        closest = min(closest, distance[ranked[1]] - distance[ranked[0]])
    for red in range(8):
        for green in range(8):
            row = table[red * 64 + green * 8:][:8]
            print("    " + ", ".join("%3d" % i for i in row) + ",  // red %d, green %d" % (red, green))
    print("// closest call: %.3f" % closest)


if __name__ == "__main__":
    main()
