#!/bin/bash
# examples/build_scene.sh run as it is, with the binary under test on PATH,
# and its ROM shown on the emulated console: mednafen under an X server of
# the script's own, snapshots taken with its F9 key, held against the
# pictures by check_scene.py (the background pixel for pixel, the hero's
# frames in turn). Skips without the m68k binutils, mednafen, Xvfb, xdotool
# or Pillow.
# Usage: scene_on_console.sh VELTRIN_BINARY
set -u
here=$(cd "$(dirname "$0")" && pwd)
examples=$here/../../examples
. "$here/../screen/script_helpers.sh"
veltrin=$1
fail() { echo "FAIL: $*"; exit 1; }

command -v m68k-linux-gnu-as >/dev/null || skip "m68k-linux-gnu-as not found (Debian package binutils-m68k-linux-gnu)"
mednafen=$(command -v mednafen || echo /usr/games/mednafen)
[ -x "$mednafen" ] || skip "mednafen not found (Debian package mednafen)"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || skip "Xvfb or xdotool not found"
/usr/bin/python3 -c 'import PIL' 2>/dev/null || skip "Pillow not found for /usr/bin/python3 (Debian package python3-pil)"

work=$(mktemp -d)
trap 'stop_jobs; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir build home
(cd build && PATH="$(dirname "$veltrin"):$PATH" sh "$examples/build_scene.sh") >build.log 2>&1 ||
  fail "build_scene.sh failed: $(tail -n 5 build.log)"
[ -s build/scene.bin ] || fail "build_scene.sh made no scene.bin"

start_xvfb "$work" 640x480x24 || fail "no X server"
# A home of its own: mednafen writes its settings and snapshots there. The
# screen at 1 x 1 with no filter, so that a snapshot is the console's 320 x 224.
HOME=$work/home "$mednafen" -sound 0 -video.fs 0 -md.xscale 1 -md.yscale 1 -md.stretch 0 -md.videoip 0 \
  -md.special none build/scene.bin >mednafen.log 2>&1 &
emulator=$!
window() { xdotool search --pid "$emulator" 2>/dev/null | head -n1 | grep .; }
wait_for window >/dev/null || fail "mednafen showed no window: $(tail -n 5 mednafen.log)"
wid=$(window)
snaps=$work/home/.mednafen/snaps
# The first frames draw the scene; then a snapshot every tenth of a second
# across more than the four frames' half second.
sleep "$(scaled 1)"
for _ in $(seq 8); do
  xdotool windowfocus "$wid" 2>/dev/null
  xdotool key --window "$wid" F9
  sleep 0.1
done
taken() { [ "$(ls "$snaps"/*.png 2>/dev/null | wc -l)" -ge 8 ]; }
wait_for taken || fail "mednafen took $(ls "$snaps"/*.png 2>/dev/null | wc -l) of 8 snapshots: $(tail -n 5 mednafen.log)"
kill "$emulator" 2>/dev/null
/usr/bin/python3 "$here/check_scene.py" "$examples" "$snaps"/*.png || fail "the console shows another scene"
echo "PASS"
