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

work=$(mktemp -d)
socket=$work/tmux.socket
tmux_() { tmux -S "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
"$probe" fixture fix.bmp || fail "no fixture"

capture() { tmux_ capture-pane -p -e -N -t "$pane" >screen.txt; }
cell() { capture && "$probe" cell screen.txt "$1" "$2"; }  # "R,G,B R,G,B": upper, lower pixel
cell_is() { [ "$(cell "$1" "$2")" = "$3" ]; }
expect_cell() {  # column row "upper lower" what
  wait_for cell_is "$1" "$2" "$3" || fail "cell ($1,$2), $4: $(cell "$1" "$2"), expected $3"
}
shows() { tmux_ capture-pane -p -t "$pane" | grep -q -- "$1"; }
pane_flag() { tmux_ display-message -p -t "$pane" "#{$1}"; }

# The fixture's colours (see display_probe.cpp): 0 is magenta, the frame's
# colour; tiles (0,0) red, (1,0) green, (2,0) blue, (0,1) cyan, (1,1) white,
# (2,1) grey, (3,1) orange.
M=255,0,255 R=255,0,0 G=0,255,0 B=0,0,255 C=0,255,255 W=255,255,255 Gy=130,130,130 O=255,130,0

# Each run: the terminal's settings before and after, and the exit status.
# No desktop and no VELTRIN_DISPLAY: the automatic choice is the terminal.
# The pane stays open afterwards so that its text can be read.
start() {  # session columns lines
  tmux_ new-session -d -s "$1" -x "$2" -y "$3" \
    "stty -g >$1.before; sh -c 'echo \$\$ >$1.pid; exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u VELTRIN_DISPLAY LANG=C.UTF-8 COLORTERM=truecolor \"\$0\" fix.bmp' '$veltrin'; echo \$? >$1.status; stty -g >$1.after; sleep 600"
  pane=$1
  wait_for shows 'Press any' || fail "$1: no prompt"
}

# A 100 x 40 terminal: the whole picture, the keys, Esc back to the text.
tmux_ start-server
start main 100 40
tmux_ send-keys -t main ' '
expect_cell 0 0 "$M $R" "frame dot over the red tile"
expect_cell 1 0 "$R $R" "red tile between the dots"
expect_cell 12 4 "$W $W" "white tile"
expect_cell 28 7 "$O $O" "orange tile"
expect_cell 60 10 "$M $M" "outside the picture: colour 0"
[ "$(pane_flag alternate_on)" = 1 ] || fail "not on the alternate screen"
[ "$(pane_flag cursor_flag)" = 0 ] || fail "the cursor is shown in graphics mode"

tmux_ send-keys -t main Right
expect_cell 8 0 "$M $G" "frame moved right by a tile"
expect_cell 0 0 "$R $R" "no trace where the frame was"
tmux_ send-keys -t main r
expect_cell 23 0 "$M $B" "frame one tile wider: right edge"
tmux_ send-keys -t main Enter
wait_for grep -q '^_fix0:' fix.s || fail "Enter exported nothing"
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

# A 20 x 6 terminal: a view of 20 x 10 pixels follows the frame; a failed
# export shows on the last line until one succeeds; a resize redraws; and
# SIGTERM in graphics mode still restores the terminal.
start small 20 6
# Down answers the prompt; its scan code is the key loop's first key.
tmux_ send-keys -t small Down
expect_cell 0 0 "$M $C" "Down at the prompt moved the frame, and the view down to row 8"
tmux_ send-keys -t small Right Right Right
# The frame at (24, 8) left the view at (0, 0); the view moved by whole
# tiles just far enough: to (16, 8).
expect_cell 8 0 "$M $O" "the view followed the frame to (16, 8)"
expect_cell 0 0 "$Gy $Gy" "the view's top-left is the grey tile"

rm fix.s && mkdir fix.s
tmux_ send-keys -t small Enter
wait_for shows 'veltrin: cannot' || fail "the failed export is not on the last line"
rmdir fix.s
tmux_ send-keys -t small Enter
wait_for sh -c "! tmux -S '$socket' capture-pane -p -t small | grep -q 'veltrin: cannot'" ||
  fail "the failure stayed after a good export"

tmux_ resize-window -t small -x 40 -y 12
expect_cell 30 0 "$M $M" "after the resize: the wider view drawn"
expect_cell 8 0 "$M $O" "after the resize: the frame where it was"

kill -TERM "$(cat small.pid)"
wait_for test -s small.status || fail "SIGTERM did not end the run"
[ "$(cat small.status)" = 143 ] || fail "status after SIGTERM: $(cat small.status)"
[ "$(pane_flag alternate_on)" = 0 ] || fail "SIGTERM left the alternate screen on"
[ "$(pane_flag cursor_flag)" = 1 ] || fail "SIGTERM left the cursor hidden"
cmp -s small.before small.after || fail "SIGTERM changed the terminal settings: $(cat small.before) -> $(cat small.after)"
# Ctrl+Z under a shell with job control: the terminal is handed back as it
# was while the run is stopped, and after fg the picture is drawn again.
tmux_ new-session -d -s job -x 100 -y 40 "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u VELTRIN_DISPLAY LANG=C.UTF-8 COLORTERM=truecolor bash --norc --noprofile -i"
pane=job
tmux_ send-keys -t job "stty -g >job.before; '$veltrin' fix.bmp" Enter
wait_for shows 'Press any' || fail "job: no prompt"
tmux_ send-keys -t job ' '
expect_cell 1 0 "$R $R" "job: the picture"
tmux_ send-keys -t job C-z
wait_for shows 'Stopped' || fail "Ctrl+Z did not stop the run"
[ "$(pane_flag alternate_on)" = 0 ] || fail "Ctrl+Z left the alternate screen on"
[ "$(pane_flag cursor_flag)" = 1 ] || fail "Ctrl+Z left the cursor hidden"
tmux_ send-keys -t job "stty -g >job.stopped; fg" Enter
expect_cell 1 0 "$R $R" "after fg: the picture drawn again"
[ "$(pane_flag alternate_on)" = 1 ] || fail "after fg: not on the alternate screen"
cmp -s job.before job.stopped || fail "Ctrl+Z left the terminal raw: $(cat job.before) -> $(cat job.stopped)"
tmux_ send-keys -t job Escape
wait_for shows 'Happy Dev!' || fail "job: no closing messages after fg and Esc"
echo "terminal display: OK"
