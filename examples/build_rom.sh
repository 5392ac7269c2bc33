#!/bin/sh
# Builds the Genesis ROM of examples/rom.s into rom.bin in the current folder,
# from veltrin's output of examples/logo.bmp in GNU as's flavour. Needs
# veltrin on PATH and the m68k binutils (Debian: binutils-m68k-linux-gnu).
#   sh examples/build_rom.sh && mednafen rom.bin
set -eu
examples=$(dirname "$0")

# The whole picture as one map-order block, with the empty tile (-f): "t" and
# "g" take the frame to the picture's size.
printf ' tg\r\033' | VELTRIN_SYNTAX=gnu VELTRIN_OUTPUT=logo.s veltrin -f "$examples/logo.bmp" > /dev/null
# The ball, its top-left 4 x 4 tiles, as a sprite-order block. The copy gives
# it labels of its own (_ball0, _pal_ball): the labels come from the picture's name.
cp "$examples/logo.bmp" ball.bmp
printf ' rrrfff\r\033' | VELTRIN_SYNTAX=gnu veltrin -s ball.bmp > /dev/null

m68k-linux-gnu-as -m68000 -o logo.o logo.s
m68k-linux-gnu-as -m68000 -o ball.o ball.s
m68k-linux-gnu-as -m68000 -I . -o rom.o "$examples/rom.s"
# rom.o first: its vectors and header start the ROM at address 0.
m68k-linux-gnu-ld -Ttext=0 -e start -o rom.elf rom.o logo.o ball.o
m68k-linux-gnu-objcopy -O binary rom.elf rom.bin
