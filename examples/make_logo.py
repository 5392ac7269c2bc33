#!/usr/bin/env python3
"""Writes examples/logo.bmp: a 128 x 64, 16-colour, 4-bit BMP with shapes on
whole 8 x 8 tiles (a ball, a diamond, a row of striped tiles and the word
VELT in block letters), for trying sprite and map exports."""
import struct, sys, pathlib

W, H = 128, 64
palette = [  # (red, green, blue)
    (0x10, 0x10, 0x40), (0xFF, 0xFF, 0xFF), (0xE0, 0x20, 0x20), (0x20, 0xC0, 0x20),
    (0x20, 0x40, 0xE0), (0xF0, 0xE0, 0x20), (0xE0, 0x60, 0x00), (0x80, 0x20, 0xC0),
    (0x00, 0xC0, 0xC0), (0x80, 0x80, 0x80), (0x40, 0x40, 0x40), (0xFF, 0x80, 0xC0),
    (0x60, 0x30, 0x10), (0xA0, 0xFF, 0x60), (0x00, 0x00, 0x00), (0xC0, 0xC0, 0xFF),
]
pix = [[0] * W for _ in range(H)]

# A 32 x 32 ball at tiles (0,0)-(3,3), shaded.
for y in range(32):
    for x in range(32):
        dx, dy = x - 15.5, y - 15.5
        if dx * dx + dy * dy <= 15.5 * 15.5:
            pix[y][x] = 1 if (dx + 6) ** 2 + (dy + 6) ** 2 < 20 else 2
# A 16 x 16 diamond at tiles (4,0)-(5,1).
for y in range(16):
    for x in range(16):
        if abs(x - 7.5) + abs(y - 7.5) <= 8:
            pix[y][32 + x] = 5 if abs(x - 7.5) + abs(y - 7.5) <= 4 else 6
# Eight striped tiles along row 3 (y 24..31), from x 48: one colour each.
for t in range(8):
    for y in range(8):
        for x in range(8):
            pix[24 + y][48 + 8 * t + x] = 3 + t if (x + y) % 4 < 2 else 9
# The word VELT in 5 x 7 block letters, one tile per letter cell row, at y 40.
letters = {
    "V": ["X...X", "X...X", "X...X", "X...X", ".X.X.", ".X.X.", "..X.."],
    "E": ["XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"],
    "L": ["X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"],
    "T": ["XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "..X.."],
}
for i, ch in enumerate("VELT"):
    for r, line in enumerate(letters[ch]):
        for c, cell in enumerate(line):
            if cell == "X":
                for y in range(3):
                    for x in range(3):
                        pix[40 + r * 3 + y][i * 24 + 4 + c * 3 + x] = 15 if y == 0 else 4

row_bytes = (W * 4 + 31) // 32 * 4
data = bytearray()
for y in reversed(range(H)):
    row = bytearray((pix[y][x] << 4) | pix[y][x + 1] for x in range(0, W, 2))
    data += row + bytes(row_bytes - len(row))
off = 14 + 40 + 64
head = struct.pack("<2sIHHI", b"BM", off + len(data), 0, 0, off)
info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 4, 0, len(data), 2835, 2835, 16, 16)
pal = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in palette)
out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).with_name("logo.bmp"))
out.write_bytes(head + info + pal + data)
