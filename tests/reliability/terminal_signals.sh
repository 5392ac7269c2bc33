#!/usr/bin/env bash
# Every signal that ends a run in the terminal display, and memory running
# out there, give the terminal back: normal screen, cursor shown, mouse
# reports off, the shell's own settings, and Enter works in the shell after.
#   terminal_signals.sh VELTRIN PICTURE.BMP [SANITIZED]
set -uo pipefail
veltrin=$1 picture=$2 sanitized=${3:-0}
source "$(dirname "$0")/../screen/script_helpers.sh"

fail() {
  echo "FAIL: $*"
  tmux_ capture-pane -p -t sig 2>/dev/null | sed 's/^/  | /'
  exit 1
}
command -v tmux >/dev/null || skip "tmux is missing (Debian: tmux)"

enter_tmux_work
cp "$picture" pic.bmp || fail "no picture"
printf -v veltrin_quoted %q "$veltrin"

# A header that claims 65528 x 65528 pixels over a file of 4 KiB: the view
# of a large terminal shows mostly the plane past its rows.
le32() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $(($1 >> 8 & 255)))\\$(printf %03o $(($1 >> 16 & 255)))\\$(printf %03o $(($1 >> 24 & 255)))"; }
{
  printf 'BM'; le32 4214; le32 0; le32 118
  le32 40; le32 65528; le32 65528; printf '\001\000\004\000'; le32 0; le32 0; le32 2835; le32 2835; le32 16; le32 0
  head -c 4160 /dev/zero
} >big.bmp

tmux_ new-session -d -s sig -x 100 -y 40 "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u VELTRIN_DISPLAY -u VELTRIN_RECORD LC_ALL=C.UTF-8 PS1='$ ' bash --norc --noprofile"
shows() { tmux_ capture-pane -p -t sig | grep -q -- "$1"; }
flag() { tmux_ display-message -p -t sig "#{$1}"; }
flags_are() { [ "$(flag alternate_on)$(flag cursor_flag)$(flag mouse_any_flag)$(flag mouse_sgr_flag)" = "$1" ]; }
type_line() { tmux_ send-keys -t sig -l "$1" && tmux_ send-keys -t sig Enter; }

type_line 'ulimit -c 0; stty -g >before' || fail "no shell"
wait_for test -s before || fail "the shell did not start"

# One run: the picture up and the mouse on, then `end` ends it; the status
# must be `status`, and the terminal must be as it was.
check_run() {  # what picture end status [limit]
  local what=$1 pic=$2 end=$3 status=$4 limit=${5:-unlimited}
  rm -f pid done.txt after
  tmux_ send-keys -t sig C-l
  type_line "(ulimit -v $limit; exec sh -c 'echo \$\$ >pid; exec \"\$0\" $pic' $veltrin_quoted); echo \"ended:\$?\" >done.txt; stty -g >after; echo \"back-\$((6*7))\""
  wait_for shows 'Press any' || fail "$what: no prompt"
  tmux_ send-keys -t sig ' '
  wait_for flags_are 1011 || fail "$what: the picture is not up (alternate screen, cursor, mouse, SGR mouse: $(flag alternate_on)$(flag cursor_flag)$(flag mouse_any_flag)$(flag mouse_sgr_flag))"
  $end
  wait_for test -s after || fail "$what: the run did not end"
  [ "$(cat done.txt)" = "ended:$status" ] || fail "$what: $(cat done.txt), expected ended:$status"
  wait_for flags_are 0100 || fail "$what: the terminal is not back (alternate screen, cursor, mouse, SGR mouse: $(flag alternate_on)$(flag cursor_flag)$(flag mouse_any_flag)$(flag mouse_sgr_flag))"
  cmp -s before after || fail "$what: the terminal's settings differ: $(cat before) / $(cat after)"
  wait_for shows '^back-42$' || fail "$what: the shell did not run the line after the run"
  # Enter at the shell's prompt: cooked mode runs the typed line.
  type_line "echo typed-\$((40+2))"
  wait_for shows '^typed-42$' || fail "$what: Enter no longer works in the shell"
}

for name in QUIT USR1 USR2 ALRM PIPE VTALRM PROF XCPU ABRT SEGV BUS FPE ILL; do
  number=$(kill -l "$name")
  send_signal() { kill -s "$name" "$(cat pid)"; }
  check_run "SIG$name" pic.bmp send_signal $((128 + number))
done

# Out of memory in the key loop: the line is on the normal screen, status 2.
if [ "$sanitized" = 1 ]; then
  echo "PASS (signals); out of memory not tried: AddressSanitizer cannot start under a small ulimit -v"
  exit 0
fi
# The limit sits between what the run needs with the picture up and what
# the view of a terminal of 5000 x 3000 cells needs.
grow_until_out() { tmux_ resize-window -t sig -x 5000 -y 3000; }
check_run "out of memory" big.bmp grow_until_out 2 11000
# Printed after the alternate screen was left, so it is still there.
shows "^veltrin: out of memory while converting 'big.bmp'\$" || fail "out of memory: the line is not on the screen"
echo "PASS"
