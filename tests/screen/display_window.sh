#!/usr/bin/env bash
# The window display in a real X server: Xvfb, keys typed with xdotool,
# the window's pixels read back with ImageMagick.
#   display_window.sh VELTRIN DISPLAY_PROBE WINDOW_BUILT
set -uo pipefail
veltrin=$1 probe=$2 built=$3
source "$(dirname "$0")/script_helpers.sh"

fail() { echo "FAIL: $*"; exit 1; }
[ "$built" = 1 ] || skip "this build has no window display (SDL2 not found)"
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || skip "$tool is missing (Debian: xvfb, xdotool, imagemagick)"
done

work=$(mktemp -d)
xvfb_pid="" veltrin_pid=""
cleanup() {
  exec 2>/dev/null 4>&-
  [ -n "$veltrin_pid" ] && kill "$veltrin_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

# Our own X server on a free display number; its depth must be 24 bits.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>display.number >xvfb.log 2>&1 &
xvfb_pid=$!
wait_for test -s display.number || fail "Xvfb did not start: $(cat xvfb.log)"
export DISPLAY=:$(head -n1 display.number)
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

"$probe" fixture fix.bmp || fail "no fixture"

# The prompt's key comes from standard input: a fifo held open, so that the
# end of input never arrives while the window is used.
mkfifo keys
VELTRIN_DISPLAY=window "$veltrin" fix.bmp <keys >out.txt 2>err.txt &
veltrin_pid=$!
exec 4>keys
printf ' ' >&4

# Searched by class: xdotool's name search misses UTF-8 titles in the C locale.
window_id() { xdotool search --onlyvisible --classname '^veltrin$' 2>/dev/null | head -n1; }
has_window() { [ -n "$(window_id)" ]; }
wait_for has_window || fail "no window; stderr: $(cat err.txt)"
wid=$(window_id)
[ "$(xdotool getwindowname "$wid")" = "veltrin - fix.bmp" ] || fail "title: $(xdotool getwindowname "$wid")"
eval "$(xdotool getwindowgeometry --shell "$wid")"
scale=$((WIDTH / 320)) first_scale=$((WIDTH / 320))
[ "$scale" -ge 2 ] && [ "$WIDTH" -eq $((320 * scale)) ] && [ "$HEIGHT" -eq $((200 * scale)) ] ||
  fail "window ${WIDTH}x${HEIGHT} is not 320x200 at a whole scale of at least 2"

xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key --delay 50 r r Return

wait_for grep -q '^_fix0:' fix.s || fail "Return exported nothing: $(cat fix.s 2>/dev/null)"
grep -q $'^_fix0_HSize:\tdc.w\t\$3$' fix.s || fail "block is not 3 tiles wide: $(cat fix.s)"
grep -q $'^_fix0_VSize:\tdc.w\t\$1$' fix.s || fail "block is not 1 tile high"
for tile in 22222222 33333333 44444444; do
  [ "$(grep -c "\$$tile\$" fix.s)" -eq 8 ] || fail "tile of colour ${tile:0:1} missing from the export"
done

# The colour of a picture pixel, read at the centre of its scaled square.
shot() { import -window root shot.png 2>/dev/null; }
pixel() {
  local x=$((X + $1 * scale + scale / 2)) y=$((Y + $2 * scale + scale / 2))
  convert shot.png -crop "1x1+$x+$y" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}'
}
# After Return the frame (24 x 8, colour 0 = magenta) is drawn again.
frame_drawn() { shot && [ "$(pixel 22 0)" = "#FF00FF" ]; }
wait_for frame_drawn || fail "the frame's dots never showed"

check() {  # x y expected what
  local got
  got=$(pixel "$1" "$2")
  [ "$got" = "$3" ] || fail "pixel ($1,$2), $4: $got, expected $3"
}
check 0 0 "#FF00FF" "frame dot at the corner"
check 1 0 "#FF0000" "between two dots: the picture (red tile)"
check 23 0 "#FF00FF" "frame dot at the right end"
check 23 1 "#0000FF" "beside the right edge's dots: the blue tile"
check 0 7 "#FF00FF" "frame dot on the bottom edge"
check 12 12 "#FFFFFF" "white tile"
check 28 12 "#FF8200" "orange tile, the picture's last"
check 100 100 "#FF00FF" "outside the picture: colour 0"

# A failed export shows in the title until the next one succeeds.
rm fix.s && mkdir fix.s
xdotool key Return
title_has() { xdotool getwindowname "$wid" | grep -q "$1"; }
wait_for title_has "cannot write" || fail "the failed export did not show: $(xdotool getwindowname "$wid")"
rmdir fix.s
xdotool key Return
wait_for title_has '^veltrin - fix\.bmp$' || fail "the title kept the failure: $(xdotool getwindowname "$wid")"

# Resized, the picture stays whole: the largest whole scale, centred, black bars.
xdotool windowsize "$wid" 700 500
X=$((X + 30)) Y=$((Y + 50)) scale=2
scaled_down() { shot && [ "$(pixel 0 0)" = "#FF00FF" ] && [ "$(pixel 1 0)" = "#FF0000" ]; }
wait_for scaled_down || fail "after a resize to 700x500 the picture is not at scale 2, centred"
check 28 12 "#FF8200" "orange tile after the resize"
check 319 199 "#FF00FF" "the screen's last pixel after the resize"
check -10 -10 "#000000" "the bar above the picture"

xdotool key Escape
wait_for sh -c "! kill -0 $veltrin_pid 2>/dev/null" || fail "Escape did not end the run"
wait "$veltrin_pid"
status=$?
veltrin_pid=""
# The failed export is listed at the end, so the run ends with status 2.
[ "$status" -eq 2 ] || fail "status $status; stderr: $(cat err.txt)"
grep -q "cannot write 'fix.s'" err.txt || fail "the failure was not listed: $(cat err.txt)"
grep -q 'Press any Key' out.txt || fail "the prompt did not stay in the terminal"
[ -z "$(window_id)" ] || fail "the window stayed open after text mode"
echo "window display: OK (opened at scale $first_scale)"
