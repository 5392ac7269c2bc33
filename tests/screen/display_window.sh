#!/usr/bin/env bash
# The window display in a real X server: Xvfb, keys and the mouse driven
# with xdotool, the window's pixels read back with ImageMagick.
#   display_window.sh VELTRIN DISPLAY_PROBE WINDOW_BUILT
set -uo pipefail
veltrin=$1 probe=$2 built=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/script_helpers.sh"

fail() { echo "FAIL: $*"; exit 1; }
soon() { wait_up_to 2 "$@" 2>/dev/null; }
[ "$built" = 1 ] || skip "this build has no window display (SDL2 not found)"
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || skip "$tool is missing (Debian: xvfb, xdotool, imagemagick)"
done

work=$(mktemp -d)
veltrin_pid=""
cleanup() {
  exec 2>/dev/null 4>&-
  [ -n "${tmux_socket:-}" ] && tmux -S "$tmux_socket" kill-server 2>/dev/null
  stop_jobs  # the run, the window manager and the X server, if still running
  wait 2>/dev/null
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

# Our own X server, that only our clients reach; its depth must be 24 bits.
start_xvfb "$work" 1280x1024x24 || fail "no X server"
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
  wait_for has_window || fail "no window; $(xvfb_state); the run $(running "$veltrin_pid" && echo "is running" || echo "has ended"); stderr: $(cat err.txt)"
  wid=$(window_id)
  expect_title " zoom x" "no zoom in the title"
  zoom=$(title | sed -n 's/.* zoom x\([0-9]*\)$/\1/p')
  focus
}
finish() {  # expected status
  ended() { ! running "$veltrin_pid"; }
  wait_for ended || fail "Escape did not end the run; title '$(title 2>/dev/null)'; stderr: $(cat err.txt)"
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
start_zoom=$zoom
[ "$(title)" = "veltrin - fix.bmp - at 0,0 (tile 0,0)  1x1 tiles (8x8 px)  map  next block 0 -> fix.s  |  VRAM 0/1424 tiles written; frame +1  |  ? keys  zoom x$zoom" ] ||
  fail "title at the start: $(title)"
managed && echo "under a window manager" || echo "no window manager"
grep -q 'keys go to the window' err.txt || fail "standard error does not say where the keys go: $(cat err.txt)"
eval "$(xdotool getwindowgeometry --shell "$wid")"
if ! managed; then
  screen_zoom=$((WIDTH / 320))
  bar=$((HEIGHT - 224 * screen_zoom))
  [ "$screen_zoom" -ge 2 ] && [ "$WIDTH" -eq $((320 * screen_zoom)) ] && [ "$bar" -ge 8 ] && [ "$bar" -le 60 ] ||
    fail "window ${WIDTH}x${HEIGHT} is not one Genesis screen, 320x224, at a whole zoom of at least 2 and a bar below"
  # The 32 x 16 picture fills it: the largest zoom at which it fits, x16 at the most.
  fill=$(( WIDTH / 32 < (HEIGHT - bar) / 16 ? WIDTH / 32 : (HEIGHT - bar) / 16 ))
  [ "$zoom" -eq $(( fill < 16 ? fill : 16 )) ] || fail "the small picture opened at zoom $zoom, not the $fill that fills the window"
fi
# The checks below were made at x3, one Genesis screen: step the zoom down there.
[ "$zoom" -gt 3 ] && xdotool key --delay 20 $(printf 'ctrl+minus %.0s' $(seq $((zoom - 3))))
expect_title " zoom x3$" "Ctrl - did not step the zoom down to x3"
zoom=3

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
check 18 3 "#0000FF" "inside the frame, past the number of the block just written: the picture"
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

# "v" shows the Genesis's colours: grey 130 is level 4 of 7, which the
# console shows as 144 (orange 255,130,0 as 255,144,0);
# the status bar says so. "v" again: the picture's own colours.
xdotool key v
expect_title "Genesis colours on" "v did not switch to the Genesis colours"
genesis() { shot && [ "$(pixel 20 12)" = "$1" ]; }
wait_for genesis "#909090" || fail "the grey tile in the Genesis colours: $(pixel 20 12)"
check 28 12 "#FF9000" "orange 255,130,0 as the Genesis shows it"
xdotool key v
wait_for genesis "#828282" || fail "v again: the grey tile is $(pixel 20 12)"
# "?" then Esc: the table goes, the run goes on, and the next key acts.
xdotool key question
table_up() { shot && [ "$(pixel 20 12)" != "#828282" ]; }
wait_for table_up || fail "? did not show the key table over the picture"
xdotool key Escape
wait_for genesis "#828282" || fail "Esc did not close the key table"
running "$veltrin_pid" || fail "Esc on the key table ended the run"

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
# A key after the release: once it has acted, every repeat of the held key
# has been handled too.
xdotool key v
expect_title "Genesis colours on" "v after holding Return"
[ "$(grep -c '^_fix[0-9]*:' fix.s)" -eq 3 ] || fail "holding Return exported $(($(grep -c '^_fix[0-9]*:' fix.s) - 2)) blocks"
xdotool key v
wait_for genesis "#828282" || fail "v again after holding Return: the grey tile is $(pixel 20 12)"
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
# About the pixel under the pointer (the orange tile's, plane (26, 12)):
# from x2 to x3 the view starts at (9, 4), so plane (24, 8), the orange
# tile's corner, is at view (15, 4), and (23, 7) of the yellow tile above
# its left neighbour at (14, 3).
[ "$zoom" = 2 ] || fail "Ctrl - went to zoom $zoom, not 2 (the checks below count on it)"
xdotool mousemove --window "$wid" $(at 26 12) keydown ctrl click 4 keyup ctrl
expect_title "zoom x$((zoom + 1))$" "Ctrl and the wheel did not zoom in"
zoom=$((zoom + 1))
anchored() { shot && [ "$(pixel 15 4)" = "#FF8200" ] && [ "$(pixel 14 4)" = "#828282" ] && [ "$(pixel 15 3)" = "#FFFF00" ]; }
wait_for anchored || fail "Ctrl and the wheel did not zoom about the pointer: $(pixel 15 4) $(pixel 14 4) $(pixel 15 3)"

# A larger window shows more of the plane at the same zoom.
xdotool windowsize "$wid" $((400 * zoom)) $((260 * zoom))
grown() { shot && [ "$(pixel 350 201)" = "#550055" ] && [ "$(pixel 8 0)" = "#FF00FF" ]; }
wait_for grown || fail "a larger window does not show the plane beyond 320x200"

# A failed export shows in the title until the next one succeeds: the output
# moved away is written no more, and once it is back the next block lands.
mv fix.s moved.s
xdotool key Return
expect_title "was moved or removed" "the failed export did not show"
mv moved.s fix.s
xdotool key Return
expect_title "fix\.s  |  wrote block 3: 3x2 tiles" "the title kept the failure"

xdotool key Escape
# The failed export is listed at the end, so the run ends with status 2.
finish 2
grep -q "'fix.s' was moved or removed since this run opened it; block 3 was not written" err.txt || fail "the failure was not listed: $(cat err.txt)"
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

# The 1024 x 512 map: the window opens for the whole of it at x1; Shift+Right
# steps a 4x4-tile frame by four tiles (four move codes in the recording);
# o and # toggle the blocks' outlines and the grid; a frame of one Genesis
# screen makes a zoom of x3 step down to x2, where it is wholly in view; the
# wheel stops at the picture's edge and c brings the view back.
mkdir map && cd map || fail "no map folder"
"$probe" map map.bmp 1024 512 || fail "no map"
VELTRIN_RECORD=map.keys start map.bmp
[ "$zoom" = 1 ] || fail "the map's window opened at zoom $zoom, not 1"
eval "$(xdotool getwindowgeometry --shell "$wid")"
managed || { [ "$WIDTH" -ge 1024 ] && [ "$HEIGHT" -ge 520 ]; } || fail "the map's window ${WIDTH}x${HEIGHT} does not hold it"
xdotool key --delay 30 r r r f f f shift+Right
expect_title "at 32,0 (tile 4,0)  4x4 tiles" "Shift+Right did not move the 4x4-tile frame four tiles"
xdotool key Return shift+Down
expect_title "at 32,32 (tile 4,4)" "Shift+Down"
# The exported blocks come from the key loop's view; a build whose key loop
# reports none draws none, and says so here.
outline_is() { shot && [ "$(pixel 40 0)" = "$1" ]; }
if soon outline_is "#FFB000"; then
  xdotool key o
  wait_for outline_is "#FFFFFF" || fail "o did not hide the outlines"
  xdotool key o
  wait_for outline_is "#FFB000" || fail "o did not show them again"
else
  echo "NOTE: the key loop reports no exported blocks: their outlines were not checked"
fi
grid_is() { shot && [ "$(pixel 8 41)" = "$1" ] && [ "$(pixel 9 41)" = "#FF0000" ]; }
wait_for grid_is "#FF0000" || fail "a grid at the start"
xdotool key numbersign
wait_for grid_is "#FF7F7F" || fail "# did not draw the tile grid: $(pixel 8 41)"
xdotool key --delay 10 $(printf 'r %.0s' $(seq 36)) $(printf 'f %.0s' $(seq 24)) ctrl+equal ctrl+equal
expect_title "40x28 tiles (320x224 px).* zoom x3$" "the frame grown to 320x224 and zoom x3"
xdotool key shift+Right
expect_title "at 352,32 (tile 44,4)  40x28 tiles.* zoom x2$" "the moved Genesis screen did not step the zoom down to x2"
zoom=2
# The view starts at (160, 0), 512 x 256: the frame's right edge is its last
# column; its corners: (352, 32) a dot, (671, 33) and (671, 255) the outline
# over orange and red.
whole() {  # the view's top in the plane
  local top=$((32 - $1))
  shot && [ "$(pixel 192 "$top")" = "#FF00FF" ] && [ "$(pixel 511 $((top + 1)))" = "#000000" ] &&
    [ "$(pixel 511 $((top + 223)))" = "#FFFFFF" ]
}
wait_for whole 0 || fail "the 320x224 frame is not wholly in view: $(pixel 192 32) $(pixel 511 33) $(pixel 511 255)"
xdotool mousemove --window "$wid" 100 100
for _ in $(seq 20); do xdotool click 5; done
# Stopped at y 256 (512 less the view's height): its last row is the
# picture's last, of tile row 63 (tile 20, 63 is green).
eval "$(xdotool getwindowgeometry --shell "$wid")"
last=$(( (HEIGHT - bar) / zoom - 1 ))
managed || { wait_for sh -c "import -window $wid shot.png 2>/dev/null && [ \"\$(convert shot.png -crop 1x1+3+$((last * zoom + 1)) -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')\" = '#00FF00' ]" ||
  fail "the wheel did not stop with the picture's last row at the view's last"; }
xdotool key c
wait_for whole 32 || fail "c did not bring the view back to the frame"
xdotool key Escape
finish 0
grep -aq $'rrrfffMMMM\rPPPP' map.keys || fail "Shift+arrow is not four move codes in the recording: $(od -c map.keys | head -3)"
! grep -aq '[oc#]' map.keys || fail "the view keys reached the recording"
cp map.s recorded.s
"$veltrin" map.bmp <map.keys >/dev/null 2>&1 || fail "the map's replay failed"
cmp -s map.s recorded.s || fail "the replayed map keys wrote another file"
cd ..

# Keys sent at no delay at all: every Enter arrives, each an export and a
# key code of the recording; 0 (the checkerboard) is recorded as nothing,
# and the run's last line on standard error gives the total and the budget.
# (Each Enter follows a 0: SDL's X11 driver takes a release for the key
# held down when a press of that key with the same time waits behind it, as
# a busy X server stamps a whole burst alike, and a held Enter exports once;
# a key pressed in between tells the run the Enter was let go.)
mkdir fast && cp fix.bmp fast/ && cd fast || fail "no folder for the fast keys"
VELTRIN_RECORD=fast.keys start fix.bmp
xdotool key --delay 0 $(printf '0 Return %.0s' $(seq 12)) Escape
finish 0
[ "$(grep -c '^_fix[0-9]*:' fix.s)" = 12 ] || fail "12 Enter at no delay made $(grep -c '^_fix[0-9]*:' fix.s) blocks"
[ "$(tr -cd '\r' <fast.keys | wc -c)" = 12 ] || fail "the recording of the fast keys: $(od -c fast.keys | head -3)"
! grep -aq 0 fast.keys || fail "0 reached the recording: $(od -c fast.keys | head -3)"
[ "$(tail -n 1 err.txt)" = "veltrin: VRAM 12/1424 tiles (SGDK's default layout); 11 tiles repeat another (11 as they are)" ] ||
  fail "the run's last line on standard error: $(tail -n 1 err.txt)"
cd ..

# Keys typed on the terminal while the window has them are dropped when it
# closes, not handed to the shell.
# The bytes waiting in a terminal's input (FIONREAD).
queued() {
  perl -e 'use Fcntl; sysopen(my $t, $ARGV[0], O_RDONLY | O_NOCTTY | O_NONBLOCK) or die "$ARGV[0]: $!";
    my $n = pack("i", 0); ioctl($t, 0x541B, $n) or die "FIONREAD: $!"; print unpack("i", $n)' "$1"
}
if command -v tmux >/dev/null; then
  tmux_socket=tmux.socket  # relative: the work folder's path never enters a command line
  tmux -S "$tmux_socket" -f /dev/null new-session -d -s typed -x 80 -y 24 \
    "$(printf %q "$veltrin") fix.bmp 2>typed.err; read -r -t 2 line; echo \"after:[\$line]\" >typed.txt; sleep 60"
  wait_for sh -c "tmux -S '$tmux_socket' capture-pane -p -t typed | grep -q 'Press any'" || fail "typed: no prompt"
  tmux -S "$tmux_socket" send-keys -t typed ' '
  wait_for has_window || fail "typed: no window; $(cat typed.err)"
  wid=$(window_id)
  tmux -S "$tmux_socket" send-keys -t typed 'echo typed' Enter
  # The typed line waits in the terminal's input before the window closes.
  pane_tty=$(tmux -S "$tmux_socket" display -p -t typed '#{pane_tty}')
  typed_waiting() { [ "$(queued "$pane_tty")" -ge 11 ]; }
  wait_for typed_waiting || fail "typed: the line never reached the terminal's input ($(queued "$pane_tty") bytes)"
  focus
  xdotool key Escape
  wait_for test -s typed.txt || fail "typed: the run did not end"
  [ "$(cat typed.txt)" = "after:[]" ] || fail "keys typed on the terminal reached the shell: $(cat typed.txt)"
fi
echo "window display: OK (opened at zoom $start_zoom)"
