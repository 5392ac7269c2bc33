#!/usr/bin/env python3
"""Writes the pictures of the example scene (examples/build_scene.sh):
scene_bg.bmp, a 320 x 224 background whose 1,120 tiles repeat and mirror
one another (a sun, clouds, mountains, hills, flowers, bricks), and
scene_hero.bmp, four 48 x 48 frames of a walking creature side by side.
Both are 16-colour, 4-bit BMPs; colour 0 is what the console shows through."""
import math, struct, sys, pathlib


def write_bmp(path, pix, palette):
    h, w = len(pix), len(pix[0])
    row_bytes = (w * 4 + 31) // 32 * 4
    data = bytearray()
    for y in reversed(range(h)):
        row = bytearray((pix[y][x] << 4) | pix[y][x + 1] for x in range(0, w, 2))
        data += row + bytes(row_bytes - len(row))
    off = 14 + 40 + 64
    head = struct.pack("<2sIHHI", b"BM", off + len(data), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(data), 2835, 2835, 16, 16)
    pal = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in palette)
    pathlib.Path(path).write_bytes(head + info + pal + data)


# ---- the background -------------------------------------------------------
BG_PALETTE = [  # (red, green, blue)
    (0x40, 0x80, 0xE0), (0x80, 0xC0, 0xFF), (0xFF, 0xFF, 0xFF), (0xC0, 0xC0, 0xE0),
    (0x20, 0x60, 0x20), (0x40, 0xA0, 0x40), (0xA0, 0xE0, 0x60), (0xA0, 0x60, 0x20),
    (0x60, 0x30, 0x10), (0xE0, 0x80, 0x40), (0x80, 0x20, 0x20), (0xFF, 0xE0, 0x20),
    (0xE0, 0x20, 0x40), (0x40, 0x40, 0xA0), (0x60, 0x60, 0xC0), (0x00, 0x00, 0x00),
]
W, H = 320, 224


def background():
    pix = [[0] * W for _ in range(H)]
    for y in range(H):
        for x in range(W):
            # Sky: two blues, dithered where they meet (rows 32 to 47).
            c = 1 if y < 32 else 0
            if 32 <= y < 48 and (x + y) % 2 == 0 and y < 40:
                c = 1
            pix[y][x] = c
    # The sun, centred on a tile corner: its four quarters are one tile set flipped.
    for y in range(0, 48):
        for x in range(232, 280):
            dx, dy = x + 0.5 - 256, y + 0.5 - 24
            r = math.hypot(dx, dy)
            if r < 14:
                pix[y][x] = 11
            elif r < 20 and int(math.degrees(math.atan2(abs(dy), abs(dx)))) % 30 < 12:
                pix[y][x] = 11
    # Clouds, each its own mirror image about its middle, at places on the tile grid.
    def cloud(cx, cy):
        for y in range(cy - 12, cy + 12):
            for x in range(cx - 32, cx + 32):
                dx, dy = abs(x + 0.5 - cx), y + 0.5 - cy
                puffs = [(0, -2, 12), (12, 2, 10), (22, 5, 7)]
                inside = any(math.hypot(dx - px, dy - py) < pr for px, py, pr in puffs) and dy < 10
                if inside:
                    pix[y][x] = 3 if dy > 4 else 2
    for cx, cy in ((64, 32), (160, 56), (32, 88), (200, 24)):
        cloud(cx, cy)
    # Mountains, 64 pixels wide, one after another: each half the other's mirror image.
    for x in range(W):
        m = x % 64
        peak = 96 + abs(m + 0.5 - 32) * 1.5
        for y in range(int(peak), 152):
            pix[y][x] = 14 if m < 32 else 13
            if y < 104:
                pix[y][x] = 2  # snow
    # Hills: a wave 80 pixels long, mirrored halves.
    for x in range(W):
        m = x % 80
        top = 136 + int(10 * (1 - math.cos((abs(m + 0.5 - 40) / 40) * math.pi)) / 2 * 2)
        for y in range(top, 176):
            pix[y][x] = 5 if y > top + 2 else 6
    # Grass with flowers: the same flower, and its mirror image, every 32 pixels.
    for y in range(176, 192):
        for x in range(W):
            pix[y][x] = 4 if (x // 2 + y) % 5 else 5
    for fx in range(8, W, 32):
        mirror = (fx // 32) % 2 == 1
        for y in range(178, 190):
            for x in range(8):
                k = 7 - x if mirror else x
                if y < 184 and (k - 3) ** 2 + (y - 180) ** 2 <= 5:
                    pix[y][fx + x] = 11 if (k, y) == (3, 180) else 12
                elif y >= 184 and k == 3:
                    pix[y][fx + x] = 6
                elif y == 186 and k == 4:
                    pix[y][fx + x] = 6
    # Bricks, two rows to a tile, and a dark edge that is the grass edge upside down.
    for y in range(192, H):
        for x in range(W):
            row = (y - 192) // 4
            shift = 4 if row % 2 else 0
            mortar = (y - 192) % 4 == 3 or (x + shift) % 8 == 7
            pix[y][x] = 10 if mortar else 9
    for x in range(W):
        pix[192][x] = 8
        pix[H - 1][x] = 8
    return pix


# ---- the hero ------------------------------------------------------------
HERO_PALETTE = [
    (0x30, 0x40, 0x70), (0x00, 0x00, 0x00), (0xE0, 0x40, 0x20), (0xFF, 0xA0, 0x60),
    (0xFF, 0xFF, 0xFF), (0x20, 0x20, 0x60), (0x80, 0x40, 0x20), (0xFF, 0xE0, 0x40),
    (0xA0, 0x20, 0x10), (0x60, 0x60, 0x60), (0x40, 0xC0, 0x40), (0x20, 0x80, 0x20),
    (0x80, 0x80, 0xFF), (0xC0, 0xC0, 0xC0), (0xFF, 0x80, 0x80), (0x40, 0x20, 0x00),
]
FRAME = 48


def hero():
    pix = [[0] * (4 * FRAME) for _ in range(FRAME)]
    for f in range(4):
        ox = f * FRAME
        bob = (0, -2, 0, -2)[f]
        cx, cy = 24, 22 + bob
        # Feet first, so the body covers their tops: a walk cycle of four steps.
        stride = (-6, 0, 6, 0)[f]
        for side, d in ((-1, stride), (1, -stride)):
            fx = cx + side * 8 + d
            lift = 3 if (f % 2 == 1 and side == (1 if f == 1 else -1)) else 0
            for y in range(36 - lift, 44 - lift):
                for x in range(fx - 5, fx + 6):
                    if (x - fx) ** 2 / 30 + (y - (40 - lift)) ** 2 / 14 <= 1:
                        pix[y][ox + x] = 1 if (x - fx) ** 2 / 20 + (y - (40 - lift)) ** 2 / 8 > 1 else 6
        for y in range(FRAME):
            for x in range(FRAME):
                r = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if r < 17:
                    light = math.hypot(x + 0.5 - (cx - 6), y + 0.5 - (cy - 6)) < 7
                    pix[y][ox + x] = 3 if light else 2
                elif r < 18.5:
                    pix[y][ox + x] = 1
        # Eyes look the way it walks: to the right.
        for ex in (cx + 2, cx + 10):
            for y in range(cy - 6, cy + 3):
                for x in range(ex - 3, ex + 3):
                    if (x + 0.5 - ex) ** 2 / 9 + (y + 0.5 - (cy - 2)) ** 2 / 20 <= 1:
                        pix[y][ox + x] = 5 if x >= ex and y >= cy - 3 else 4
        # A mouth that opens and closes.
        for x in range(cx + 2, cx + 11):
            for y in range(cy + 6, cy + 8 + (f % 2) * 2):
                pix[y][ox + x] = 8
    return pix


if __name__ == "__main__":
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent)
    write_bmp(folder / "scene_bg.bmp", background(), BG_PALETTE)
    write_bmp(folder / "scene_hero.bmp", hero(), HERO_PALETTE)
