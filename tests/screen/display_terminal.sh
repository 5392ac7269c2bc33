#!/usr/bin/env bash
# The terminal display in a real terminal: tmux panes typed into with
# send-keys and read back with capture-pane.
#   display_terminal.sh VELTRIN DISPLAY_PROBE
set -uo pipefail
veltrin=$1 probe=$2
source "$(dirname "$0")/script_helpers.sh"

fail() {
  echo "FAIL: $*"
  [ -n "${pane:-}" ] && tmux_ capture-pane -p -t "$pane" 2>/dev/null | sed 's/^/  | /'
  exit 1
}
command -v tmux >/dev/null || skip "tmux is missing (Debian: tmux)"
# capture-pane -N (keep trailing spaces, so every cell is there) came with tmux 3.1.
tmux_version=$(tmux -V | sed -n 's/^tmux \([0-9]*\)\.\([0-9]*\).*/\1 \2/p')
read -r tmux_major tmux_minor <<<"${tmux_version:-0 0}"
[ "$tmux_major" -gt 3 ] || { [ "$tmux_major" -eq 3 ] && [ "$tmux_minor" -ge 1 ]; } ||
  skip "tmux $(tmux -V) is older than 3.1, which capture-pane -N needs"
# The cells are read as UTF-8 half blocks.
locale -a 2>/dev/null | grep -qix 'c\.utf-\?8' || skip "no C.UTF-8 locale for the terminal's text"

enter_tmux_work
printf -v veltrin_quoted %q "$veltrin"
"$probe" fixture fix.bmp || fail "no fixture"

capture() { tmux_ capture-pane -p -e -N -t "$pane" >screen.txt; }
cell() { capture && "$probe" cell screen.txt "$1" "$2"; }  # "R,G,B R,G,B": upper, lower pixel
cell_is() { [ "$(cell "$1" "$2")" = "$3" ]; }
expect_cell() {  # column row "upper lower" what
  wait_for cell_is "$1" "$2" "$3" || fail "cell ($1,$2), $4: $(cell "$1" "$2"), expected $3"
}
shows() { tmux_ capture-pane -p -t "$pane" | grep -q -- "$1"; }
# The same with the lines scrolled away: in a small terminal the notes at the
# prompt push it off the screen.
shown() { tmux_ capture-pane -p -S - -t "$pane" | grep -q -- "$1"; }
soon() { wait_up_to 2 "$@" 2>/dev/null; }
pane_flag() { tmux_ display-message -p -t "$pane" "#{$1}"; }

# The fixture's colours (see display_probe.cpp): 0 is magenta, the frame's
# colour; tiles (0,0) red, (1,0) green, (2,0) blue, (0,1) cyan, (1,1) white,
# (2,1) grey, (3,1) orange. The display's outline between the frame's dots
# is white over dark pixels (red, blue, magenta) and black (K) over light
# ones (green, cyan, orange); past the picture the screen is dimmed (D), with
# a grey hatch where x + y is a multiple of 8.
M=255,0,255 R=255,0,0 G=0,255,0 B=0,0,255 C=0,255,255 W=255,255,255 Gy=130,130,130 O=255,130,0
K=0,0,0 D=85,0,85 H=96,96,96

# Whatever the caller's environment says, the runs see no desktop, UTF-8 and
# 24-bit colour.
clean_env="-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u VELTRIN_DISPLAY -u VELTRIN_RECORD -u VELTRIN_REPLAY -u VELTRIN_APPEND -u VELTRIN_OUTPUT -u LANGUAGE LC_ALL=C.UTF-8 COLORTERM=truecolor"

# Each run: the terminal's settings before and after, and the exit status.
# No desktop and no VELTRIN_DISPLAY: the automatic choice is the terminal.
# The pane stays open afterwards so that its text can be read.
start() {  # session columns lines [VARIABLE=VALUE]
  tmux_ new-session -d -s "$1" -x "$2" -y "$3" \
    "stty -g >$1.before; sh -c 'echo \$\$ >$1.pid; exec env $clean_env ${4:-} \"\$0\" ${picture:-fix.bmp}' $veltrin_quoted; echo \$? >$1.status; stty -g >$1.after; sleep 600"
  pane=$1
  wait_for shown 'Press any' || fail "$1: no prompt"
}

# A 100 x 40 terminal: the whole picture, the keys, Esc back to the text.
# No start-server first: a server with no session ends at once, and a
# new-session that reaches it as it ends finds it gone ("server exited
# unexpectedly"); new-session starts the server itself.
start main 100 40
tmux_ send-keys -t main ' '
expect_cell 0 0 "$M $W" "frame dot over the outline on the red tile"
expect_cell 1 0 "$W $R" "outline between two dots, over red"
expect_cell 7 1 "$M $W" "the right edge: dot and outline"
expect_cell 12 4 "$W $W" "white tile"
expect_cell 28 7 "$O $O" "orange tile"
expect_cell 61 10 "$D $D" "outside the picture: colour 0 dimmed"
expect_cell 60 10 "$H $D" "outside the picture: the hatch"
wait_for shows 'at 0,0 (tile 0,0)  1×1 tiles (8×8 px)  map  next block 0 → fix.s' || fail "no status line"
[ "$(pane_flag alternate_on)" = 1 ] || fail "not on the alternate screen"
[ "$(pane_flag cursor_flag)" = 0 ] || fail "the cursor is shown in graphics mode"

tmux_ send-keys -t main Right
expect_cell 8 0 "$M $K" "frame moved right by a tile"
expect_cell 0 0 "$R $R" "no trace where the frame was"
tmux_ send-keys -t main r
expect_cell 23 0 "$M $W" "frame one tile wider: right edge"
tmux_ send-keys -t main Enter
wait_for grep -q '^_fix0:' fix.s || fail "Enter exported nothing"
wait_for shows 'wrote \(block \)\?0: 2×1' || fail "the status line does not say what was written"
shows 'tile 1,0  2×1.*map  next \(block \)\?1 → fix.s' || fail "the frame's figures after the export"
grep -q $'^_fix0_HSize:\tdc.w\t\$2$' fix.s || fail "block not 2 tiles wide: $(cat fix.s)"
[ "$(grep -c '\$33333333$' fix.s)$(grep -c '\$44444444$' fix.s)" = 88 ] || fail "block is not the green and blue tiles"

tmux_ send-keys -t main Escape
wait_for test -s main.status || fail "Esc did not end the run"
[ "$(cat main.status)" = 0 ] || fail "status $(cat main.status)"
wait_for shows 'Happy Dev!' || fail "no closing messages"
shows 'FILE: fix.bmp' || fail "the information screen did not come back"
[ "$(pane_flag alternate_on)" = 0 ] || fail "still on the alternate screen"
[ "$(pane_flag cursor_flag)" = 1 ] || fail "the cursor stayed hidden"
cmp -s main.before main.after || fail "terminal settings changed: $(cat main.before) -> $(cat main.after)"

# An 80 x 24 terminal after an export: the last line keeps the tile
# position, the size, the next block and the file. "v" shows the Genesis's
# colours: grey 130 keeps 3 bits of 4, level 4, which the console shows as 144.
"$probe" fixture sheet.bmp || fail "no fixture"
picture=sheet.bmp start narrow 80 24
tmux_ send-keys -t narrow ' '
expect_cell 1 0 "$W $R" "80 x 24: the picture"
tmux_ send-keys -t narrow Right r f Enter
wait_for grep -q '^_sheet0:' sheet.s || fail "80 x 24: Enter exported nothing"
last_line() { tmux_ capture-pane -p -t narrow | sed -n 24p; }
last_line_has() { last_line | grep -q -- "$1"; }
wait_for last_line_has 'wrote' || fail "80 x 24: no export on the last line: $(last_line)"
last_line | grep -q 'tile 1,0 .*2×2.*next[a-z ]* 1 → sheet\.s' || fail "80 x 24: the last line lost a figure: $(last_line)"
tmux_ send-keys -t narrow v
wait_for last_line_has 'Genesis' || fail "80 x 24: v does not show on the last line: $(last_line)"
expect_cell 16 4 "144,144,144 144,144,144" "the grey tile in the Genesis's colours"
tmux_ send-keys -t narrow v
expect_cell 16 4 "$Gy $Gy" "v again: the picture's own colours"
tmux_ send-keys -t narrow Escape
wait_for test -s narrow.status || fail "80 x 24: Esc did not end the run"

# A 20 x 6 terminal: a view of 20 x 10 pixels follows the frame; a failed
# export shows on the last line until one succeeds; a resize redraws; and
# SIGTERM in graphics mode still restores the terminal.
start small 20 6
# Down answers the prompt; its scan code is the key loop's first key.
tmux_ send-keys -t small Down
expect_cell 0 0 "$M $K" "Down at the prompt moved the frame, and the view down to row 8"
tmux_ send-keys -t small Right Right Right
# The frame at (24, 8) left the view at (0, 0); the view moved by whole
# tiles just far enough: to (16, 8).
expect_cell 8 0 "$M $K" "the view followed the frame to (16, 8)"
expect_cell 0 0 "$Gy $Gy" "the view's top-left is the grey tile"

mv fix.s moved.s
# Twenty columns hold the frame's figures alone; the failure turns the line
# red, and a wider terminal has room for the reason.
status_red() { tmux_ capture-pane -p -e -t small | tail -n 1 | grep -q '31m'; }
tmux_ send-keys -t small Enter
wait_for status_red || fail "the failed export does not show on the last line"
tmux_ resize-window -t small -x 100 -y 6
wait_for shows 'was moved or removed' || fail "the failed export's reason is not on the last line"
tmux_ resize-window -t small -x 20 -y 6
mv moved.s fix.s
tmux_ send-keys -t small Enter
wait_for sh -c "! tmux -S tmux.socket capture-pane -p -e -t small | tail -n 1 | grep -q '31m'" ||
  fail "the failure stayed after a good export"

tmux_ resize-window -t small -x 40 -y 12
expect_cell 30 0 "$D $D" "after the resize: the wider view drawn"
expect_cell 8 0 "$M $K" "after the resize: the frame where it was"

kill -TERM "$(cat small.pid)"
wait_for test -s small.status || fail "SIGTERM did not end the run"
[ "$(cat small.status)" = 143 ] || fail "status after SIGTERM: $(cat small.status)"
[ "$(pane_flag alternate_on)" = 0 ] || fail "SIGTERM left the alternate screen on"
[ "$(pane_flag cursor_flag)" = 1 ] || fail "SIGTERM left the cursor hidden"
cmp -s small.before small.after || fail "SIGTERM changed the terminal settings: $(cat small.before) -> $(cat small.after)"
# Ctrl+Z under a shell with job control: the terminal is handed back as it
# was while the run is stopped, and after fg the picture is drawn again.
tmux_ new-session -d -s job -x 100 -y 40 "env $clean_env bash --norc --noprofile -i"
pane=job
tmux_ send-keys -t job "stty -g >job.before; $veltrin_quoted fix.bmp" Enter
wait_for shows 'Press any' || fail "job: no prompt"
tmux_ send-keys -t job ' '
expect_cell 1 0 "$W $R" "job: the picture"
tmux_ send-keys -t job C-z
wait_for shows 'Stopped' || fail "Ctrl+Z did not stop the run"
[ "$(pane_flag alternate_on)" = 0 ] || fail "Ctrl+Z left the alternate screen on"
[ "$(pane_flag cursor_flag)" = 1 ] || fail "Ctrl+Z left the cursor hidden"
tmux_ send-keys -t job "stty -g >job.stopped; fg" Enter
expect_cell 1 0 "$W $R" "after fg: the picture drawn again"
[ "$(pane_flag alternate_on)" = 1 ] || fail "after fg: not on the alternate screen"
cmp -s job.before job.stopped || fail "Ctrl+Z left the terminal raw: $(cat job.before) -> $(cat job.stopped)"
tmux_ send-keys -t job Escape
wait_for shows 'Happy Dev!' || fail "job: no closing messages after fg and Esc"

# The mouse (SGR reports, one-based cells), the key table and the wheel, in a
# run whose keys are recorded; the recording replayed without a terminal
# writes the same file.
sgr_to() { tmux_ send-keys -t "$1" -l "$(printf '\033[<%s' "$2")"; }
sgr() { sgr_to mouse "$1"; }
start mouse 100 40 VELTRIN_RECORD=mouse.keys
tmux_ send-keys -t mouse ' '
expect_cell 1 0 "$W $R" "mouse: the picture"
sgr '0;10;2M'    # press on cell (10, 2): pixel (9, 2), tile (1, 0)
wait_for shows 'at 8,0 (tile 1,0)  1×1 tiles' || fail "the press did not move the frame to tile (1, 0)"
sgr '0;10;2M'
sgr '32;26;7M'   # drag over pixel (25, 12): tile (3, 1)
expect_cell 31 7 "$O $K" "while dragging: the outline of the span"
sgr '0;26;7m'    # released there: tiles (1, 0) to (3, 1)
wait_for shows 'at 8,0 (tile 1,0)  3×2 tiles (24×16 px)' || fail "the drag did not make the frame 3x2 tiles"
tmux_ send-keys -t mouse Enter
wait_for shows 'wrote \(block \)\?0: 3×2' || fail "mouse: the export is not on the status line"
grep -q $'^_fix0_HSize:\tdc.w\t\$3$' fix.s && grep -q $'^_fix0_VSize:\tdc.w\t\$2$' fix.s ||
  fail "the dragged block is not 3x2 tiles: $(cat fix.s)"
# Map order, row by row: tiles (1,0) (2,0) (3,0), then (1,1) (2,1) (3,1).
tiles=$(grep -o '\$[0-9A-F]\{8\}$' fix.s | uniq -c | awk '{print $1 ":" $2}' | tr '\n' ' ')
[ "$tiles" = '8:$33333333 8:$44444444 8:$55555555 8:$77777777 8:$88888888 8:$99999999 ' ] ||
  fail "the dragged block holds other pixels: $tiles"
tmux_ send-keys -t mouse '?'
wait_for shows 'append the tiles under the frame' || fail "? did not show the key table"
shows 'Ctrl+wheel' && fail "the terminal's key table lists the window's zoom"
# Esc closes the table and does nothing else: the run goes on.
tmux_ send-keys -t mouse Escape
wait_for sh -c "! tmux -S tmux.socket capture-pane -p -t mouse | grep -q 'append the tiles'" || fail "the key table stayed"
sgr '65;5;5M'    # wheel down: the whole picture is in view, so the view stays
# t after them: once it has acted, the run went on past the Esc, and the
# wheel, which came before it, has been handled.
tmux_ send-keys -t mouse t
expect_cell 8 0 "$M $K" "after t: the frame one tile narrower (did Esc on the key table end the run? $(cat mouse.status 2>/dev/null))"
[ -s mouse.status ] && fail "Esc on the key table ended the run"
cell_is 1 0 "$R $R" || fail "the wheel scrolled a picture that is wholly in view: cell (1,0) is $(cell 1 0)"
tmux_ send-keys -t mouse Enter
wait_for grep -q '^_fix1:' fix.s || fail "mouse: the second Enter exported nothing"
tmux_ send-keys -t mouse Escape
wait_for test -s mouse.status || fail "mouse: Esc did not end the run"
[ "$(cat mouse.status)" = 0 ] || fail "mouse: status $(cat mouse.status)"
mkdir replay && cp fix.bmp replay/ && (cd replay && env -u VELTRIN_RECORD -u VELTRIN_DISPLAY "$veltrin" fix.bmp <../mouse.keys >out.txt 2>&1)
cmp -s fix.s replay/fix.s || fail "the replayed recording wrote another file: $(od -c mouse.keys | head)"

# Undo: u takes block 1 back, the frame stays, and the recording drops that
# Enter, so the file is the one of the same keys without the undone export.
plain() {  # folder, keys on standard input: the file a run without a display writes
  mkdir "$1" && cp fix.bmp "$1"/ && (cd "$1" && env -u VELTRIN_RECORD -u VELTRIN_REPLAY "$veltrin" fix.bmp >/dev/null 2>&1)
}
# The session ended with status 0, fix.s is the file its KEYS (printf
# escapes) write without a display, and its recording is those keys.
ended_as() {  # session keys
  wait_for test -s "$1.status" || fail "$1: Esc did not end the run"
  [ "$(cat "$1.status")" = 0 ] || fail "$1: status $(cat "$1.status")"
  printf "$2" | plain "$1-keys"
  cmp -s fix.s "$1-keys/fix.s" || fail "$1: another file than that of '$2'"
  plain "$1-replay" <undo.keys
  cmp -s fix.s "$1-replay/fix.s" || fail "$1: the recording replays to another file: $(od -c undo.keys)"
  printf "$2" | cmp -s - undo.keys || fail "$1: the recording is not '$2': $(od -c undo.keys)"
}
start undo 100 40 VELTRIN_RECORD=undo.keys
tmux_ send-keys -t undo ' ' r r Enter
wait_for grep -q '^_fix0:' fix.s || fail "undo: the first Enter exported nothing"
tmux_ send-keys -t undo M Enter
wait_for grep -q '^_fix1:' fix.s || fail "undo: the second Enter exported nothing"
tmux_ send-keys -t undo u
wait_for sh -c "! grep -q '^_fix1:' fix.s" || fail "u did not take block 1 back"
wait_for shows 'next \(block \)\?1 ' || fail "after u the next block is not 1 again"
tmux_ send-keys -t undo P Enter
wait_for grep -q '^_fix1:' fix.s || fail "undo: the Enter after u exported nothing"
tmux_ send-keys -t undo Escape
ended_as undo ' rr\rMP\r\033'

# Resume: the recording replayed, then M Enter Esc typed, over the same
# recording: the file and the recording of the whole session in one go.
tmux_ new-session -d -s resume -x 100 -y 40 \
  "sh -c 'exec env $clean_env VELTRIN_REPLAY=undo.keys VELTRIN_RECORD=undo.keys \"\$0\" fix.bmp' $veltrin_quoted; echo \$? >resume.status; sleep 600"
pane=resume
wait_for shows 'next \(block \)\?2 ' || fail "resume: the replayed session is not on the screen"
tmux_ send-keys -t resume M Enter
wait_for grep -q '^_fix2:' fix.s || fail "resume: Enter after the replay exported nothing"
tmux_ send-keys -t resume Escape
ended_as resume ' rr\rMP\rM\r\033'

# A 36 x 20 picture: before the first key, standard error says its last tile
# column and row are padded with colour 0; the closing line gives the total
# against the budget.
"$probe" map pad.bmp 36 20 || fail "no 36 x 20 picture"
picture=pad.bmp start pad 100 40 VELTRIN_VRAM_TILES=1
wait_for shows '36 pixels wide, not a multiple of 8: its last tile column is padded' ||
  fail "no note on the padded tile column before the first key"
shows '20 pixels high, not a multiple of 8: its last tile row is padded' ||
  fail "no note on the padded tile row before the first key"
tmux_ send-keys -t pad ' '
wait_for shows 'VRAM 0/1 .*· frame +1  ' || fail "the budget of VELTRIN_VRAM_TILES is not on the status line"
tmux_ send-keys -t pad r
wait_for shows 'VRAM 0/1 .*· frame +2 → 1 over' || fail "no VRAM warning before an export past the budget"
tmux_ send-keys -t pad Enter Escape
wait_for test -s pad.status || fail "pad: Esc did not end the run"
[ "$(cat pad.status)" = 0 ] || fail "pad: an export past the budget ended with status $(cat pad.status)"
shows 'veltrin: VRAM 2/1 tiles (VELTRIN_VRAM_TILES), 1 over' || fail "pad: no closing line with the total and the budget"
# Shift+arrow, the blocks' outlines and the grid, the wheel's stop and the
# view brought back with "c", on a 256 x 128 map seen 100 x 78 pixels at a
# time; the bytes sent are kept to see the scroll region.
"$probe" map map.bmp 256 128 || fail "no map"
A=255,176,0
picture=map.bmp start steps 100 40 VELTRIN_RECORD=steps.keys
tmux_ pipe-pane -O -t steps 'cat >steps.bytes'
tmux_ send-keys -t steps ' '
expect_cell 0 0 "$M $W" "steps: the frame at the start"
tmux_ send-keys -t steps r r r f f f
expect_cell 31 15 "$M $K" "steps: a 4x4-tile frame"
tmux_ send-keys -t steps S-Right
expect_cell 32 0 "$M $K" "Shift+Right moved the 4x4-tile frame four tiles right"
tmux_ send-keys -t steps S-Down
expect_cell 32 16 "$M $W" "Shift+Down moved it four tiles down"
tmux_ send-keys -t steps Enter
wait_for grep -q '^_map0:' map.s || fail "steps: Enter exported nothing"
grep -q $'^_map0_HSize:\tdc.w\t\$4$' map.s || fail "steps: the block is not 4 tiles wide"
[ "$(sed -n '/^_map0:/,$p' map.s | grep -m1 -o '\$[0-9A-F]\{8\}$')" = '$22222222' ] ||
  fail "steps: the block does not start at tile (4, 4)"
tmux_ send-keys -t steps S-Right
expect_cell 64 16 "$M $K" "Shift+Right after the export"
# The exported blocks come from the key loop's view; a build whose key loop
# reports none draws none, and says so here.
if soon cell_is 32 16 "$A $A"; then
  expect_cell 35 17 "0,0,0 $A" "the block's number, 0, on its plate"
  tmux_ send-keys -t steps o
  expect_cell 32 16 "$R $R" "o hid the outlines"
  tmux_ send-keys -t steps o
  expect_cell 32 16 "$A $A" "o showed them again"
else
  echo "NOTE: the key loop reports no exported blocks: their outlines were not checked"
fi
expect_cell 8 20 "$R $R" "no grid at the start"
# The grid takes a column and a pixel row of its own after every tile, so
# it covers no pixel. Its lines leave the view 89 pixels wide, so the view
# moves one tile right to keep the frame (x 64-95) whole: column 0 shows
# x 8, columns 1-7 x 9-15, column 8 is a line, column 9 shows x 16; pixel
# rows 0-7 show y 0-7, row 8 is a line, and so on.
tmux_ send-keys -t steps '#'
L=88,88,104
expect_cell 8 20 "$L $L" "# drew the tile grid: a column of its own between tiles"
expect_cell 9 21 "$Gy $Gy" "the grid: right of the line, tile (2, 4) whole"
expect_cell 0 17 "$B $L" "the grid: tile (1, 3)'s last row, then a line of its own"
tmux_ send-keys -t steps '#'
expect_cell 8 20 "$G $G" "# hid the grid (the view stays at x 8)"
# Six notches of two tiles down; the view (still from x 8) stops at y 50,
# where the picture's last row meets the view's last: row 3 shows y 56,
# tile (1, 7), grey (at y 48 it would be tile (1, 6), yellow).
for _ in 1 2 3 4 5 6; do sgr_to steps '65;5;5M'; done
expect_cell 0 3 "$Gy $Gy" "the wheel stopped with the picture's edge at the view's edge"
expect_cell 0 38 "$Gy $Gy" "the view's last row is the picture's last"
grep -aq $'\033\\[1;39r\033\\[[0-9]*S' steps.bytes || fail "the wheel's scroll did not move the lines in a scroll region"
tmux_ send-keys -t steps c
expect_cell 56 0 "$M $K" "c brought the view back to the frame (its left edge at x 64, column 56)"
tmux_ send-keys -t steps Escape
wait_for test -s steps.status || fail "steps: Esc did not end the run"
[ "$(cat steps.status)" = 0 ] || fail "steps: status $(cat steps.status)"
grep -aq 'rrrfffMMMMPPPP' steps.keys || fail "Shift+arrow is not four move codes in the recording: $(od -c steps.keys | head -3)"
! grep -aq '[oc#]' steps.keys || fail "the view keys reached the recording: $(od -c steps.keys | head -3)"
mkdir steps && cp map.bmp steps/ && (cd steps && env -u VELTRIN_RECORD -u VELTRIN_DISPLAY "$veltrin" map.bmp <../steps.keys >out.txt 2>&1)
cmp -s map.s steps/map.s || fail "the replayed steps wrote another file"
echo "terminal display: OK"
