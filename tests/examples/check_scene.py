#!/usr/bin/env python3
"""Holds mednafen's snapshots of examples/scene.s against the pictures:
every pixel of the background shows its picture's colour as the console
shows it, one colour for each entry and two entries apart never as one;
where the hero stands, each snapshot shows one of its four frames (its
colour 0 showing the background through) at (HERO_X, HERO_Y), and the
snapshots together show at least two of them.
Usage: check_scene.py EXAMPLES SNAPSHOT...; prints what differs and exits 1."""
import sys
from PIL import Image

HERO_X, HERO_Y, FRAME = 136, 140, 48


def main():
    examples, snaps = sys.argv[1], sys.argv[2:]
    bg = Image.open(examples + "/scene_bg.bmp")
    hero = Image.open(examples + "/scene_hero.bmp")
    bgp, herop = bg.load(), hero.load()
    shown = {}  # ("bg" or "hero", entry) -> the colour the console showed
    frames = set()

    def learn(mapping, key, colour):
        return mapping.setdefault(key, colour) == colour

    def in_hero(x, y):
        return HERO_X <= x < HERO_X + FRAME and HERO_Y <= y < HERO_Y + FRAME

    for snap in snaps:
        im = Image.open(snap).convert("RGB")
        if im.size != (320, 224):
            print(f"{snap}: {im.size}, not the 320 x 224 screen")
            return 1
        px = im.load()
        for y in range(224):
            for x in range(320):
                if not in_hero(x, y) and not learn(shown, ("bg", bgp[x, y]), px[x, y]):
                    print(f"{snap} ({x}, {y}): background entry {bgp[x, y]} shows {px[x, y]}, "
                          f"elsewhere {shown[('bg', bgp[x, y])]}")
                    return 1
        # The frame whose pixels, over the background, give one colour an entry.
        fitting = []
        for f in range(4):
            trial = dict(shown)
            fits = True
            for y in range(FRAME):
                for x in range(FRAME):
                    i = herop[f * FRAME + x, y]
                    key = ("hero", i) if i != 0 else ("bg", bgp[HERO_X + x, HERO_Y + y])
                    fits = fits and learn(trial, key, px[HERO_X + x, HERO_Y + y])
            if fits:
                fitting.append((f, trial))
        if len(fitting) != 1:
            print(f"{snap}: {len(fitting)} of the hero's frames fit at ({HERO_X}, {HERO_Y})")
            return 1
        frames.add(fitting[0][0])
        shown = fitting[0][1]
    for name, picture in (("bg", bg), ("hero", hero)):
        palette, by_colour = picture.getpalette(), {}
        for (which, i), colour in shown.items():
            if which != name:
                continue
            level = tuple(c >> 5 for c in palette[3 * i:3 * i + 3])  # 3 bits a channel on the console
            if by_colour.setdefault(colour, level) != level:
                print(f"{name}: entries of other colours show as one, {colour}")
                return 1
    if len(frames) < 2:
        print(f"the snapshots show the hero's frame {sorted(frames)} alone: it does not move")
        return 1
    print(f"{len(snaps)} snapshots agree with the pictures; the hero's frames {sorted(frames)}")
    return 0


sys.exit(main())
