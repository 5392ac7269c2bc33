#!/usr/bin/python3
"""Draws what a tmux pane shows as a PNG, for the screenshots in docs/.

    tmux capture-pane -e -p -t PANE | scripts/terminal_shot.py OUT.png [COLUMNS ROWS]

Each cell is 8 x 16 pixels; "▀" is drawn as two blocks (its foreground above,
its background below) so the picture comes out as the terminal shows it, and
other characters in DejaVu Sans Mono. The colours are xterm's: its 16, the
6x6x6 cube, the grey ramp, and 24-bit colours as sent.
"""
import re
import sys

from PIL import Image, ImageDraw, ImageFont

CELL_W, CELL_H = 8, 16
BASIC = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205),
         (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255),
         (255, 0, 255), (0, 255, 255), (255, 255, 255)]
CUBE = [0, 95, 135, 175, 215, 255]
DEFAULT_FG, DEFAULT_BG = (229, 229, 229), (0, 0, 0)


def xterm(index):
    if index < 16:
        return BASIC[index]
    if index >= 232:
        level = 8 + 10 * (index - 232)
        return (level, level, level)
    c = index - 16
    return (CUBE[c // 36], CUBE[c // 6 % 6], CUBE[c % 6])


def cells(text):
    """The pane's lines as lists of (character, foreground, background)."""
    lines = []
    for raw in text.split("\n"):
        fg, bg, reverse, line = None, None, False, []
        for part in re.split(r"(\x1b\[[0-9;]*m)", raw):
            if not part.startswith("\x1b["):
                for ch in part:
                    f, b = fg or DEFAULT_FG, bg or DEFAULT_BG
                    line.append((ch, b, f) if reverse else (ch, f, b))
                continue
            codes = [int(c) if c else 0 for c in part[2:-1].split(";")]
            i = 0
            while i < len(codes):
                c = codes[i]
                if c == 0:
                    fg, bg, reverse = None, None, False
                elif c == 7:
                    reverse = True
                elif c == 27:
                    reverse = False
                elif 30 <= c <= 37 or 90 <= c <= 97:
                    fg = BASIC[c - 30 if c < 90 else c - 82]
                elif 40 <= c <= 47 or 100 <= c <= 107:
                    bg = BASIC[c - 40 if c < 100 else c - 92]
                elif c == 39:
                    fg = None
                elif c == 49:
                    bg = None
                elif c in (38, 48) and i + 1 < len(codes):
                    if codes[i + 1] == 5:
                        colour, i = xterm(codes[i + 2]), i + 2
                    else:
                        colour, i = tuple(codes[i + 2:i + 5]), i + 4
                    if c == 38:
                        fg = colour
                    else:
                        bg = colour
                i += 1
        lines.append(line)
    return lines


def main():
    out = sys.argv[1]
    lines = cells(sys.stdin.read())
    columns = int(sys.argv[2]) if len(sys.argv) > 2 else max(len(line) for line in lines)
    rows = int(sys.argv[3]) if len(sys.argv) > 3 else len(lines)
    image = Image.new("RGB", (columns * CELL_W, rows * CELL_H), DEFAULT_BG)
    draw = ImageDraw.Draw(image)
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 13)
    for y, line in enumerate(lines[:rows]):
        for x, (ch, fg, bg) in enumerate(line[:columns]):
            box = (x * CELL_W, y * CELL_H, (x + 1) * CELL_W - 1, (y + 1) * CELL_H - 1)
            draw.rectangle(box, fill=bg)
            if ch == "\u2580":
                draw.rectangle((box[0], box[1], box[2], box[1] + CELL_H // 2 - 1), fill=fg)
            elif ch != " ":
                draw.text((box[0], box[1] + 1), ch, font=font, fill=fg)
    image.save(out)


if __name__ == "__main__":
    main()
