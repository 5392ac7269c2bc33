#!/usr/bin/env bash
# The window display in a real X server: Xvfb, keys and the mouse driven
# with xdotool, the window's pixels read back with ImageMagick.
#   display_window.sh VELTRIN DISPLAY_PROBE WINDOW_BUILT
set -uo pipefail
veltrin=$1 probe=$2 built=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/script_helpers.sh"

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
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "${tmux_socket:-}" ] && tmux -S "$tmux_socket" kill-server 2>/dev/null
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
# Whatever the caller's environment says: X11 only, no recording, and the C
# locale, so that the title is ASCII ("x", "->").
unset WAYLAND_DISPLAY SDL_VIDEODRIVER VELTRIN_RECORD VELTRIN_REPLAY VELTRIN_APPEND VELTRIN_OUTPUT VELTRIN_DISPLAY LANGUAGE
export LC_ALL=C

# VELTRIN_TEST_WM=COMMAND runs the test under that window manager.
wm_pid=""
if [ -n "${VELTRIN_TEST_WM:-}" ]; then
  $VELTRIN_TEST_WM >wm.log 2>&1 &
  wm_pid=$!
  sleep 0.5
fi

"$probe" fixture fix.bmp || fail "no fixture"

# Searched by class: xdotool's name search misses UTF-8 titles in the C locale.
window_id() { xdotool search --onlyvisible --classname '^veltrin$' 2>/dev/null | head -n1; }
has_window() { [ -n "$(window_id)" ]; }
# A window manager may reparent, move or resize the window: pixels are read
# from the window itself, and the size is checked only where no manager
# took the window (it is then a child of the root).
managed() { ! xdotool search --maxdepth 1 --classname '^veltrin$' 2>/dev/null | grep -qx "$wid"; }
focus() { xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid" 2>/dev/null || true; }
title() { xdotool getwindowname "$wid"; }
title_has() { title | grep -q -- "$1"; }
expect_title() { wait_for title_has "$1" || fail "$2: the title is '$(title)'"; }

# The prompt's key comes from standard input: a fifo held open, so that the
# end of input never arrives while the window is used.
start() {  # picture
  rm -f keys && mkfifo keys
  VELTRIN_DISPLAY=window "$veltrin" "$1" <keys >out.txt 2>err.txt &
  veltrin_pid=$!
  exec 4>keys
  printf ' ' >&4
  wait_for has_window || fail "no window; stderr: $(cat err.txt)"
  wid=$(window_id)
  expect_title " zoom x" "no zoom in the title"
  zoom=$(title | sed -n 's/.* zoom x\([0-9]*\)$/\1/p')
  focus
}
finish() {  # expected status
  wait_for sh -c "! kill -0 $veltrin_pid 2>/dev/null" || fail "Escape did not end the run"
  wait "$veltrin_pid"
  local status=$?
  veltrin_pid=""
  exec 4>&-
  [ "$status" -eq "$1" ] || fail "status $status, expected $1; stderr: $(cat err.txt)"
}

# The colour of a plane pixel of the view, read at the centre of its square.
shot() { import -window "$wid" shot.png 2>/dev/null; }
pixel() {
  convert shot.png -crop "1x1+$(($1 * zoom + zoom / 2))+$(($2 * zoom + zoom / 2))" -depth 8 txt:- |
    grep -o '#[0-9A-F]\{6\}'
}
check() {  # x y expected what
  local got
  got=$(pixel "$1" "$2")
  [ "$got" = "$3" ] || fail "pixel ($1,$2), $4: $got, expected $3"
}
# The picture's tiles in a block of the output: "count:tile-row ..." in order.
block_rows() { sed -n "/^_fix$1:/,/^\t.globl/p" fix.s | grep -o '\$[0-9A-F]\{8\}$' | uniq -c | awk '{print $1 ":" $2}' | tr '\n' ' '; }

start fix.bmp
[ "$(title)" = "veltrin - fix.bmp - at 0,0 (tile 0,0)  1x1 tiles (8x8 px)  map  next block 0 -> fix.s  |  VRAM 0/2048 tiles  |  ? keys  zoom x$zoom" ] ||
  fail "title at the start: $(title)"
managed && echo "under a window manager" || echo "no window manager"
grep -q 'keys go to the window' err.txt || fail "standard error does not say where the keys go: $(cat err.txt)"
eval "$(xdotool getwindowgeometry --shell "$wid")"
if ! managed; then
  bar=$((HEIGHT - 200 * zoom))
  [ "$zoom" -ge 2 ] && [ "$WIDTH" -eq $((320 * zoom)) ] && [ "$bar" -ge 8 ] && [ "$bar" -le 60 ] ||
    fail "window ${WIDTH}x${HEIGHT} is not 320x200 at a whole zoom of at least 2 and a bar below"
fi

xdotool key --delay 50 r r Return
wait_for grep -q '^_fix0:' fix.s || fail "Return exported nothing: $(cat fix.s 2>/dev/null)"
[ "$(block_rows 0)" = '8:$22222222 8:$33333333 8:$44444444 ' ] || fail "block 0 is not tiles (0,0) to (2,0): $(block_rows 0)"
expect_title "at 0,0 (tile 0,0)  3x1 tiles (24x8 px)  map  next block 1 -> fix.s  |  wrote block 0: 3x1 tiles" "after Return"

# The frame (24 x 8, colour 0 = magenta): its dots, and the display's
# outline between them in black or white against what lies under it.
frame_drawn() { shot && [ "$(pixel 22 0)" = "#FF00FF" ] && [ "$(pixel 21 0)" = "#FFFFFF" ]; }
wait_for frame_drawn || fail "the frame never showed"
check 0 0 "#FF00FF" "frame dot at the corner"
check 1 0 "#FFFFFF" "between two dots over red: the white outline"
check 9 0 "#000000" "between two dots over green: the black outline"
check 23 0 "#FF00FF" "frame dot at the right end"
check 23 1 "#FFFFFF" "the right edge's outline over blue"
check 1 1 "#FF0000" "inside the frame: the picture"
check 12 12 "#FFFFFF" "white tile"
check 28 12 "#FF8200" "orange tile, the picture's last"
check 100 101 "#550055" "past the picture: colour 0 dimmed"
check 100 100 "#606060" "past the picture: the hatch"
# The status bar below the view: its own colour, with light text in it.
eval "$(xdotool getwindowgeometry --shell "$wid")"
bar_light=$(convert shot.png -crop "${WIDTH}x8+0+$((HEIGHT - 12))" -colorspace gray -threshold 60% -format '%[fx:mean*w*h]' info:)
[ "${bar_light%.*}" -ge 20 ] || fail "no text in the status bar ($bar_light light pixels)"
[ "$(convert shot.png -crop "1x1+$((WIDTH - 2))+$((HEIGHT - 2))" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')" = "#282830" ] ||
  fail "no status bar at the bottom"

# "v" shows the Genesis's colours: grey 130 has 3 bits of 4, shown as 145;
# the status bar says so. "v" again: the picture's own colours.
xdotool key v
expect_title "Genesis colours on" "v did not switch to the Genesis colours"
genesis() { shot && [ "$(pixel 20 12)" = "$1" ]; }
wait_for genesis "#919191" || fail "the grey tile in the Genesis colours: $(pixel 20 12)"
check 28 12 "#FF9100" "orange 255,130,0 as the Genesis shows it"
xdotool key v
wait_for genesis "#828282" || fail "v again: the grey tile is $(pixel 20 12)"
# "?" then Esc: the table goes, the run goes on, and the next key acts.
xdotool key question
table_up() { shot && [ "$(pixel 20 12)" != "#828282" ]; }
wait_for table_up || fail "? did not show the key table over the picture"
xdotool key Escape
wait_for genesis "#828282" || fail "Esc did not close the key table"
kill -0 "$veltrin_pid" 2>/dev/null || fail "Esc on the key table ended the run"

# The mouse: a press on tile (1, 0) moves the frame there; a drag to tile
# (3, 1) and the release there make it 3 x 2 tiles; Return exports that.
at() { echo $(($1 * zoom + zoom / 2)) $(($2 * zoom + zoom / 2)); }
xdotool mousemove --window "$wid" $(at 12 3) mousedown 1
expect_title "at 8,0 (tile 1,0)  3x1 tiles" "the press did not move the frame to tile (1, 0)"
xdotool mousemove --window "$wid" $(at 20 9) sleep 0.1 mousemove --window "$wid" $(at 26 12) sleep 0.1 mouseup 1
expect_title "at 8,0 (tile 1,0)  3x2 tiles (24x16 px)" "the drag did not make the frame 3x2 tiles"
xdotool key Return
wait_for grep -q '^_fix1:' fix.s || fail "Return after the drag exported nothing"
grep -q $'^_fix1_HSize:\tdc.w\t\$3$' fix.s && grep -q $'^_fix1_VSize:\tdc.w\t\$2$' fix.s || fail "the dragged block is not 3x2 tiles"
# Map order: tiles (1,0) (2,0) (3,0), then (1,1) (2,1) (3,1) of the picture.
[ "$(block_rows 1)" = '8:$33333333 8:$44444444 8:$55555555 8:$77777777 8:$88888888 8:$99999999 ' ] ||
  fail "the dragged block holds other pixels: $(block_rows 1)"
expect_title "wrote block 1: 3x2 tiles" "the second export is not in the title"

# Enter held down exports once; an arrow held down repeats.
xdotool keydown Return sleep 1.2 keyup Return
wait_for grep -q '^_fix2:' fix.s || fail "holding Return exported nothing"
sleep 0.3
[ "$(grep -c '^_fix[0-9]*:' fix.s)" -eq 3 ] || fail "holding Return exported $(($(grep -c '^_fix[0-9]*:' fix.s) - 2)) blocks"
xdotool keydown Right sleep 1.2 keyup Right
expect_title "at 24,0 (tile 3,0)" "Right held down did not repeat up to the last tile"
xdotool key Left Left
expect_title "at 8,0 (tile 1,0)" "Left twice"

# Ctrl - and Ctrl + step the zoom and are no keys of the loop ("-" would
# change the frame's colour); so does Ctrl with the wheel.
xdotool key ctrl+minus
expect_title "zoom x$((zoom - 1))$" "Ctrl - did not zoom out"
zoom=$((zoom - 1))
shot
check 8 0 "#FF00FF" "after the zoom: the frame still in colour 0"
xdotool keydown ctrl click 4 keyup ctrl
expect_title "zoom x$((zoom + 1))$" "Ctrl and the wheel did not zoom in"
zoom=$((zoom + 1))

# A larger window shows more of the plane at the same zoom.
xdotool windowsize "$wid" $((400 * zoom)) $((260 * zoom))
grown() { shot && [ "$(pixel 350 201)" = "#550055" ] && [ "$(pixel 8 0)" = "#FF00FF" ]; }
wait_for grown || fail "a larger window does not show the plane beyond 320x200"

# A failed export shows in the title until the next one succeeds.
rm fix.s && mkdir fix.s
xdotool key Return
expect_title "cannot write" "the failed export did not show"
rmdir fix.s
xdotool key Return
expect_title "fix\.s  |  wrote block 3: 3x2 tiles" "the title kept the failure"

xdotool key Escape
# The failed export is listed at the end, so the run ends with status 2.
finish 2
grep -q "cannot write 'fix.s'" err.txt || fail "the failure was not listed: $(cat err.txt)"
grep -q 'Press any Key' out.txt || fail "the prompt did not stay in the terminal"
[ -z "$(window_id)" ] || fail "the window stayed open after text mode"

# The example picture straight after the start: the frame's outline shows on
# its dark background although the frame is in colour 0. A recording of the
# mouse and keys, with u undoing the second export, replayed without a
# window writes the same file.
mkdir logo && cp "$here/../../examples/logo.bmp" logo/ && cd logo || fail "no example picture"
VELTRIN_RECORD=logo.keys start logo.bmp
wait_for sh -c "import -window $wid ../logo-start.png 2>/dev/null && convert ../logo-start.png -crop 1x1+$((zoom + zoom / 2))+$((zoom / 2)) -depth 8 txt:- | grep -q '#FFFFFF'" ||
  fail "the frame does not show on the example picture"
xdotool mousemove --window "$wid" $(at 40 20) mousedown 1 mousemove --window "$wid" $(at 70 35) sleep 0.1 mouseup 1
expect_title "at 40,16 (tile 5,2)  4x3 tiles" "the drag on the example picture"
xdotool key --delay 50 Return r Return u Escape
finish 0
grep -q '^_logo0:' logo.s && ! grep -q '^_logo1:' logo.s || fail "u in the window did not take block 1 back"
cp logo.s recorded.s
"$veltrin" logo.bmp <logo.keys >/dev/null 2>&1 || fail "the replay failed"
cmp -s logo.s recorded.s || fail "the replayed keys wrote another file: $(od -c logo.keys | head -3)"
cd ..

# Keys typed on the terminal while the window has them are dropped when it
# closes, not handed to the shell.
if command -v tmux >/dev/null; then
  tmux_socket=tmux.socket  # relative: the work folder's path never enters a command line
  tmux -S "$tmux_socket" -f /dev/null new-session -d -s typed -x 80 -y 24 \
    "$(printf %q "$veltrin") fix.bmp 2>typed.err; read -r -t 2 line; echo \"after:[\$line]\" >typed.txt; sleep 60"
  wait_for sh -c "tmux -S '$tmux_socket' capture-pane -p -t typed | grep -q 'Press any'" || fail "typed: no prompt"
  tmux -S "$tmux_socket" send-keys -t typed ' '
  wait_for has_window || fail "typed: no window; $(cat typed.err)"
  wid=$(window_id)
  tmux -S "$tmux_socket" send-keys -t typed 'echo typed' Enter
  sleep 0.3
  focus
  xdotool key Escape
  wait_for test -s typed.txt || fail "typed: the run did not end"
  [ "$(cat typed.txt)" = "after:[]" ] || fail "keys typed on the terminal reached the shell: $(cat typed.txt)"
fi
echo "window display: OK (opened at zoom $zoom)"
