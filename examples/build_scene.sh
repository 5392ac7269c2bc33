#!/bin/sh
# Builds the Genesis ROM of examples/scene.s into scene.bin in the current
# folder: a background from its unique tiles and name table, and a sprite of
# four 48 x 48 frames in hardware pieces, animated through its block table.
# Needs veltrin on PATH and the m68k binutils (Debian: binutils-m68k-linux-gnu).
#   sh examples/build_scene.sh && mednafen scene.bin
set -eu
examples=$(dirname "$0")

# The background whole, each tile once (flips count as the same tile), with
# the empty tile (-f) for its blank cells: "t" and "g" take the frame to the
# picture's size.
printf ' tg\r\033' | VELTRIN_TILES=unique VELTRIN_SYNTAX=gnu VELTRIN_OUTPUT=. veltrin -f "$examples/scene_bg.bmp" > /dev/null
# The hero's four frames, 48 x 48 each, side by side: six "r" and "f" make
# the frame, six moves to the right the next one.
printf ' rrrrrfffff\rMMMMMM\rMMMMMM\rMMMMMM\r\033' |
  VELTRIN_SPRITES=pieces VELTRIN_SYNTAX=gnu VELTRIN_OUTPUT=. veltrin -s "$examples/scene_hero.bmp" > /dev/null

for part in scene_bg scene_bg.table scene_hero scene_hero.table; do
  m68k-linux-gnu-as -m68000 -o "$part.o" "$part.s"
done
m68k-linux-gnu-as -m68000 -I . -o scene.o "$examples/scene.s"
# scene.o first: its vectors and header start the ROM at address 0.
m68k-linux-gnu-ld -Ttext=0 -e start -o scene.elf scene.o scene_bg.o scene_bg.table.o scene_hero.o scene_hero.table.o
m68k-linux-gnu-objcopy -O binary scene.elf scene.bin
