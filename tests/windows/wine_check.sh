#!/usr/bin/env bash
# The Windows build under wine, held against the Linux build: the scripted
# runs byte for byte, the output's lock, a kill in the middle of a block,
# the terminal display in tmux and the window under Xvfb.
#   wine_check.sh LINUX_VELTRIN WINDOWS_VELTRIN.EXE [PART...]
# PART: scripted lock kill terminal window (default: all). Status 77 (skipped)
# without wine or the Windows build. Every wait has a deadline (scaled by
# VELTRIN_TEST_TIME_SCALE, see script_helpers.sh); the prefix's wineserver
# stays up for the whole check and is ended at the end. A case that fails
# with wine's own client error is run once more, and the log says so. What
# needs fork or signals (the write helper, SIGTSTP, SIGWINCH) is tested on
# Linux only.
set -uo pipefail
linux=$1 exe=$2
shift 2
parts=("$@")
((${#parts[@]})) || parts=(scripted lock kill terminal window)
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
source "$repo/tests/screen/script_helpers.sh"
wine_run=$repo/scripts/windows/wine_run.sh

[ -n "$exe" ] || skip "no Windows build named (configure with -DVELTRIN_WINDOWS_EXE=build-windows/veltrin.exe)"
command -v wine >/dev/null || skip "wine is missing (Debian: apt-get install wine wine64)"
command -v wineserver >/dev/null || skip "wineserver is missing (Debian: apt-get install wine wine64)"
[ -f "$exe" ] || skip "no Windows build at $exe (cmake --preset windows && cmake --build --preset windows)"
[ -x "$linux" ] || { echo "FAIL: no Linux build at $linux"; exit 1; }
linux=$(cd "$(dirname "$linux")" && pwd)/$(basename "$linux")
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
# The prefix lives beside the Windows build, made once by wine_run.sh.
prefix=$(dirname "$exe")/wine

# A folder whose path has a space, as a user's often has on Windows.
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrin wine.XXXXXX")
cleanup() {
  exec 2>/dev/null  # no notices of the jobs ended here
  [ -n "${tmux_socket:-}" ] && tmux -S "$tmux_socket" kill-server 2>/dev/null
  stop_jobs KILL  # held runs and the X server, those still running only
  WINEPREFIX=$prefix timeout "$(scaled 20)" wineserver -k 2>/dev/null
  [ -d "$prefix-display" ] && WINEPREFIX=$prefix-display timeout "$(scaled 20)" wineserver -k 2>/dev/null
  wait 2>/dev/null
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
unset VELTRIN_RECORD VELTRIN_REPLAY VELTRIN_APPEND VELTRIN_OUTPUT VELTRIN_DISPLAY VELTRIN_FONT VELTRIN_VRAM_TILES
# Windows' text is UTF-8 (the manifest's code page): Linux runs in a UTF-8 locale to match.
export LC_ALL=C.UTF-8

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The deadlines of a Windows run and of a Linux one.
wine_deadline=$(scaled 60) linux_deadline=$(scaled 30)
wants() { [[ " ${parts[*]} " == *" $1 "* ]]; }

# Runs the Linux build (FLAVOUR linux) or the Windows one (windows) in DIR
# with KEYS on standard input; RESULT.out, RESULT.err and RESULT.status
# beside DIR. Windows runs have no X display, so that no window is tried.
run() {
  local flavour=$1 dir=$2 keys=$3 result=$4
  shift 4
  local status
  if [ "$flavour" = linux ]; then
    (cd "$dir" && printf '%b' "$keys" | timeout "$linux_deadline" "$linux" "$@" >"$result.out" 2>"$result.err")
    status=$?
  else
    (cd "$dir" && printf '%b' "$keys" | env -u DISPLAY "$wine_run" --prefix "$prefix" --timeout "$wine_deadline" "$exe" "$@" \
      >"$result.out" 2>"$result.err")
    status=$?
  fi
  echo "$status" >"$result.status"
}

# The same case on both builds, fresh folders holding PICTURE as NAME;
# every file either leaves, its standard output and its status must agree
# byte for byte. With PRIOR, both folders start from a first run with those keys.
# A Windows run that wine itself broke is run once more, with the case's
# other runs; the log names it and the reason. Wine broke it when it said
# "wine client error" (the program's connection to the wineserver failed),
# or when the run ended with status 1 without a byte on either stream:
# veltrin's status 1 always shows the verdict or names the file it could not
# open, so that run never reached the program (wine's own errors are
# silenced by WINEDEBUG=-all).
cases=0 retried=0
wine_broke() {
  local result said
  for result in "$@"; do
    [ -f "$result.status" ] || continue
    said=$(grep -h -m1 '^wine client error' "$result.err" 2>/dev/null)
    if [ -z "$said" ] && [ "$(cat "$result.status")" = 1 ] && [ ! -s "$result.out" ] && [ ! -s "$result.err" ]; then
      said="status 1 and nothing on standard output or error"
    fi
    [ -n "$said" ] && { echo "$said"; return; }
  done
}
compare_case() {
  local picture=$1 name=$2 keys=$3 prior=$4
  shift 4
  cases=$((cases + 1))
  local c=$work/case$cases
  local what="$(basename "$picture") with ${*:-no switches}, keys '$keys'${prior:+ after '$prior'}"
  local attempt broken
  for attempt in 1 2; do
    rm -rf "$c"
    mkdir -p "$c/linux" "$c/windows"
    cp "$picture" "$c/linux/$name"
    cp "$picture" "$c/windows/$name"
    if [ -n "$prior" ]; then
      run linux "$c/linux" "$prior" "$c/linux-prior" "$@"
      run windows "$c/windows" "$prior" "$c/windows-prior" "$@"
    fi
    run linux "$c/linux" "$keys" "$c/linux-run" "$@"
    run windows "$c/windows" "$keys" "$c/windows-run" "$@"
    broken=$(wine_broke "$c/windows-prior" "$c/windows-run")
    [ -n "$broken" ] && ((attempt == 1)) || break
    retried=$((retried + 1))
    echo "RETRY: $what: wine's own error on the Windows side ('$broken'; status $(cat "$c/windows-run.status"), Linux's $(cat "$c/linux-run.status")), not the program's; running the case once more (the first try kept in $c.broken)"
    rm -rf "$c.broken"
    mv "$c" "$c.broken"
  done
  if [ "$(cat "$c/windows-run.status")" = 124 ] || [ "$(cat "$c/windows-run.status")" = 125 ]; then
    fail "$what: wine did not run it (status $(cat "$c/windows-run.status")): $(head -c 300 "$c/windows-run.err")"
    return
  fi
  cmp -s "$c/linux-run.status" "$c/windows-run.status" ||
    fail "$what: status $(cat "$c/linux-run.status") on Linux, $(cat "$c/windows-run.status") on Windows"
  cmp -s "$c/linux-run.out" "$c/windows-run.out" || fail "$what: standard output differs ($(cmp "$c/linux-run.out" "$c/windows-run.out" 2>&1))"
  cmp -s "$c/linux-run.err" "$c/windows-run.err" ||
    fail "$what: standard error differs: Linux '$(head -c 300 "$c/linux-run.err")', Windows '$(head -c 300 "$c/windows-run.err")'"
  diff -r "$c/linux" "$c/windows" >"$c/files.diff" 2>&1 || fail "$what: the files differ: $(head -c 400 "$c/files.diff")"
  # A case that shows nothing proves nothing.
  [ -s "$c/linux-run.out" ] || [ -s "$c/linux-run.err" ] || fail "$what: the Linux run printed nothing"
}

if wants scripted; then
  started=$SECONDS
  convertible=("$repo/examples/logo.bmp" "$repo"/tests/picture/fixtures/{gimp-5-colours,imagemagick-bmp3,imagemagick-v5,netpbm,top-down-v4}.bmp)
  # PNGs of 1, 2, 4 and 8 bits (libspng, linked in), one with a noted tRNS.
  convertible+=("$repo"/tests/picture/fixtures/png/{pillow-1bit,netpbm-4c,imagemagick-16c,pillow-8bit-trns}.png)
  refused=("$repo"/tests/picture/fixtures/refused* "$repo"/tests/picture/fixtures/png/refused-*.png
    "$repo/tests/picture/fixtures/source.ppm")
  # Every switch set; keys with line ends, Ctrl+Z and NUL (the bytes a text
  # mode would change), extended keys, more than one export, and input that
  # ends without Esc.
  switch_sets=("" "-s" "-f" "-f -s")
  key_strings=('\r\033' ' rr\r\033' ' MMPrf\r+\r\033' ' rrrrffff\rMMMM\r\033' ' \000M\000P\000Q\r\r\n\032\r\033' ' tgrrr\r')
  for picture in "${convertible[@]}"; do
    for switches in "${switch_sets[@]}"; do
      for keys in "${key_strings[@]}"; do
        # shellcheck disable=SC2086  # the switch set splits into its switches
        compare_case "$picture" "$(basename "$picture")" "$keys" "" $switches
      done
    done
  done
  for picture in "${refused[@]}"; do compare_case "$picture" "$(basename "$picture")" ' \r\033' ""; done
  # A second run: the output appended to, the previous one kept as NAME.s~;
  # upper-case names as DOS tools wrote them.
  compare_case "$repo/examples/logo.bmp" LOGO.BMP ' r\r\033' ' \r\033'
  compare_case "$repo/examples/logo.bmp" logo.bmp ' MM\r\033' ' f\r\033' -s
  compare_case "$repo/examples/logo.bmp" logo.bmp '\033' ''
  # A name with a space and one beyond ASCII.
  compare_case "$repo/examples/logo.bmp" "my logo.bmp" ' r\r\033' ''
  compare_case "$repo/examples/logo.bmp" "lögo.bmp" ' r\r\033' ''
  # Switches and arguments the driver refuses.
  compare_case "$repo/examples/logo.bmp" logo.bmp '\033' '' -x
  compare_case "$repo/examples/logo.bmp" logo.bmp '\033' '' missing.bmp
  # A picture in a folder, named the Windows way: the same NAME.s in that folder.
  b=$work/backslash
  mkdir -p "$b/linux/art" "$b/windows/art"
  cp "$repo/examples/logo.bmp" "$b/linux/art/logo.bmp"
  cp "$repo/examples/logo.bmp" "$b/windows/art/logo.bmp"
  run linux "$b/linux" ' r\r\033' "$b/linux-run" art/logo.bmp
  run windows "$b/windows" ' r\r\033' "$b/windows-run" 'art\logo.bmp'
  cmp -s "$b/linux/art/logo.s" "$b/windows/art/logo.s" ||
    fail "a picture named art\\logo.bmp: art\\logo.s differs from Linux's art/logo.s: $(cat "$b/windows-run.err")"
  echo "scripted: $cases cases on both builds in $((SECONDS - started)) s ($retried run again after wine's own error), and a picture named with a backslash"
fi

# A Windows run that changes nothing (a refusal), run once more when wine
# itself broke it.
run_windows_refused() {
  local dir=$1 keys=$2 result=$3 broken
  shift 3
  run windows "$dir" "$keys" "$result" "$@"
  broken=$(wine_broke "$result")
  [ -z "$broken" ] && return
  echo "RETRY: the refused run $* in $dir: wine's own error ('$broken'), not the program's; running it once more"
  run windows "$dir" "$keys" "$result" "$@"
}

# Runs the Windows build in the background with standard input held open
# (until the returned fd's writer closes), output in RESULT.*; sets `held_pid`.
start_held() {
  local dir=$1 result=$2
  shift 2
  mkfifo "$result.keys"
  (cd "$dir" && env -u DISPLAY "$wine_run" --prefix "$prefix" --timeout "$wine_deadline" "$exe" "$@" <"$result.keys" \
    >"$result.out" 2>"$result.err"; echo $? >"$result.status") &
  held_pid=$!
  exec 7>"$result.keys"
}

if wants lock; then
  l=$work/lock
  mkdir -p "$l"
  cp "$repo/examples/logo.bmp" "$l/logo.bmp"
  start_held "$l" "$l/first" logo.bmp
  # The information screen is out: the run has claimed its output and waits for keys.
  if ! wait_for test -s "$l/first.out"; then
    fail "lock: the first run showed nothing: $(cat "$l/first.err")"
  else
    run_windows_refused "$l" '\033' "$l/second" logo.bmp
    grep -q "'logo.s' is in use by another veltrin run (process [0-9][0-9]*); nothing was changed" "$l/second.err" ||
      fail "lock: a second run was not refused for the first one's lock: status $(cat "$l/second.status"), '$(cat "$l/second.err")'"
    [ "$(cat "$l/second.status")" != 0 ] || fail "lock: the refused run ended with status 0"
    # Another name of the same file (a hard link): the name is free, the
    # file's own lock (LockFileEx) refuses it.
    cp "$repo/examples/logo.bmp" "$l/other.bmp"
    if wait_for test -e "$l/logo.s" && ln "$l/logo.s" "$l/other.s" 2>/dev/null; then
      run_windows_refused "$l" '\033' "$l/third" other.bmp
      grep -q "'other.s' is in use by another veltrin run (process [0-9][0-9]*); nothing was changed" "$l/third.err" ||
        fail "lock: a run on another name of the locked file was not refused: status $(cat "$l/third.status"), '$(cat "$l/third.err")'"
    fi
    # The refusal on Linux ends with the same status.
    mkdir -p "$l/linux"
    cp "$repo/examples/logo.bmp" "$l/linux/logo.bmp"
    # Its keys held open by a fifo until the second run is done.
    mkfifo "$l/linux-keys"
    (cd "$l/linux" && exec timeout "$linux_deadline" "$linux" logo.bmp <"$l/linux-keys" >"$l/linux-first.out" 2>&1) &
    exec 6>"$l/linux-keys"
    wait_for test -s "$l/linux-first.out" || fail "lock: the Linux run showed nothing: $(cat "$l/linux-first.out")"
    run linux "$l/linux" '\033' "$l/linux-second" logo.bmp
    cmp -s "$l/linux-second.status" "$l/second.status" ||
      fail "lock: the refusal's status is $(cat "$l/linux-second.status") on Linux, $(cat "$l/second.status") on Windows"
    exec 6>&-
  fi
  # The first run, its keys given, goes on as if nobody had knocked.
  printf ' r\r\033' >&7
  exec 7>&-
  wait_for test -s "$l/first.status" || fail "lock: the first run did not end after its keys: $(cat "$l/first.err")"
  [ "$(cat "$l/first.status" 2>/dev/null)" = 0 ] || fail "lock: the first run ended with $(cat "$l/first.status" 2>/dev/null): $(cat "$l/first.err")"
  grep -q '_logo0_HSize:' "$l/logo.s" 2>/dev/null || fail "lock: the first run's export is not in logo.s"
  echo "lock: checked"
fi

# A 16-colour BMP of SIDE x SIDE pixels, every row a pattern, by perl.
make_bmp() {
  perl -e '
    my ($side, $path) = @ARGV;
    my $row = ($side / 2 + 3) & ~3;
    my $pixels = $row * $side;
    open(my $f, ">:raw", $path) or die;
    print $f "BM", pack("V", 118 + $pixels), pack("V", 0), pack("V", 118);
    print $f pack("VllvvVVllVV", 40, $side, $side, 1, 4, 0, $pixels, 2835, 2835, 16, 16);
    print $f pack("C4", $_ * 16, 255 - $_ * 16, $_ * 8, 0) for 0 .. 15;
    for my $y (0 .. $side - 1) {
      my $bytes = join("", map { chr(((($_ * 2 + $y) % 16) << 4) | (($_ * 2 + 1 + $y * 3) % 16)) } 0 .. $side / 2 - 1);
      print $f $bytes, "\0" x ($row - $side / 2);
    }' "$1" "$2"
}

if wants kill; then
  k=$work/kill
  mkdir -p "$k/linux" "$k/windows"
  side=4096
  make_bmp "$side" "$k/linux/P.BMP" && cp "$k/linux/P.BMP" "$k/windows/P.BMP"
  # The whole block's size, and the output without it, from Linux.
  run linux "$k/linux" ' tg\r\033' "$k/linux-whole" P.BMP
  whole=$(stat -c %s "$k/linux/P.s")
  rm -f "$k/linux/P.s"
  run linux "$k/linux" ' \033' "$k/linux-none" P.BMP
  none=$(stat -c %s "$k/linux/P.s")
  caught=0
  for round in 1 2 3; do
    rm -f "$k/windows/P.s" "$k/windows/P.s~" "$k/windows"/.veltrin-*
    start_held "$k/windows" "$k/round$round" P.BMP
    # The program is found first (the subshell's child is wine_run.sh; its
    # child that runs the exe, not its timer, is the program), so that the
    # kill comes at once when the block is far enough.
    program=""
    found_program() {
      local runner
      runner=$(pgrep -P "$held_pid" | head -n1)
      [ -n "$runner" ] && program=$(pgrep -P "$runner" -f 'veltrin' | head -n1)
      [ -n "$program" ] && [ -s "$k/round$round.out" ]
    }
    wait_for found_program || fail "kill: round $round: no program or no information screen: $(cat "$k/round$round.err")"
    printf ' tg\r' >&7
    # Killed, without warning, once an eighth, a quarter or a half of the
    # block is written: the size looked at as often as it can be.
    target=$((none + (whole - none) * (1 << (round - 1)) / 8))
    end=$(($(now_us) + $(scaled 30) * 1000000))
    while (($(stat -c %s "$k/windows/P.s" 2>/dev/null || echo 0) < target)) && ((${EPOCHREALTIME//[!0-9]/} < end)); do :; done
    # The program is still there: its input is open, so it waits for keys.
    [ -n "$program" ] && kill -KILL "$program"
    exec 7>&-
    wait_for test -s "$k/round$round.status" || fail "kill: round $round: the killed run's wine_run.sh did not end"
    size=$(stat -c %s "$k/windows/P.s" 2>/dev/null || echo 0)
    ((size > none && size < whole)) && caught=$((caught + 1))
    # The next run finds the journal and cuts the torn block away.
    run windows "$k/windows" '\033' "$k/mend$round" P.BMP
    if ((size > none && size < whole)); then
      grep -q "'P.s' ended inside a block whose writing was killed; cut back to its $none bytes" "$k/mend$round.err" ||
        fail "kill: after a kill at $size of $whole bytes the next run did not cut the block away: $(cat "$k/mend$round.err")"
      cmp -s "$k/linux/P.s" "$k/windows/P.s" ||
        fail "kill: after a kill at $size of $whole bytes the next run left $(stat -c %s "$k/windows/P.s") bytes, not the $none before the block"
      [ ! -e "$k/windows/P.s~" ] || fail "kill: the torn output was kept as P.s~"
    elif ((size == whole)); then
      # A block that came whole before the kill stays, kept as P.s~ by the run after.
      grep -q '_P0_HSize:' "$k/windows/P.s~" 2>/dev/null || fail "kill: a block that came whole before the kill is gone"
    fi
    ls "$k/windows"/.veltrin-* >/dev/null 2>&1 && fail "kill: the journal is still there after the run that mended"
  done
  ((caught > 0)) || fail "kill: no kill came in the middle of a block; the check proves nothing"
  echo "kill: $caught of 3 kills came in the middle of a block"
fi

if wants terminal; then
  if ! command -v tmux >/dev/null; then
    echo "terminal: SKIPPED, tmux is missing (Debian: apt-get install tmux)"
  else
    t=$work/terminal
    mkdir -p "$t/linux" "$t/windows"
    cp "$repo/examples/logo.bmp" "$t/linux/logo.bmp"
    cp "$repo/examples/logo.bmp" "$t/windows/logo.bmp"
    tmux_socket=$work/tmux.socket
    tmux_() { tmux -S "$tmux_socket" -f /dev/null "$@"; }
    # Lines joined: wine's console may break a line in two, and drops the
    # space it breaks at, so the texts looked for hold no space.
    tmux_capture_has() { tmux_ capture-pane -p -t "$1" | tr -d '\n' | grep -qF -- "$2"; }
    # Both builds in a 200x60 terminal with the terminal display, the same
    # keys. (A console of 160x40 or more once made the Windows build crash at
    # its exit, after the last line: the status tells.)
    for flavour in linux windows; do
      if [ "$flavour" = linux ]; then
        command=(timeout --foreground "$linux_deadline" "$linux" logo.bmp)
      else
        command=(env -u DISPLAY "$wine_run" --prefix "$prefix" --timeout "$wine_deadline" "$exe" logo.bmp)
      fi
      tmux_ new-session -d -s "$flavour" -x 200 -y 60 -c "$t/$flavour" \
        "VELTRIN_DISPLAY=terminal TERM=xterm-256color COLORTERM=truecolor $(printf '%q ' "${command[@]}"); echo \$? >status; sleep 60"
      if ! wait_for tmux_capture_has "$flavour" 'FILE: logo.bmp'; then
        fail "terminal ($flavour): no information screen: $(tmux_ capture-pane -p -t "$flavour" | head -5)"
        continue
      fi
      tmux_ send-keys -t "$flavour" Space
      # The picture's screen: the status line names the output.
      wait_for tmux_capture_has "$flavour" 'logo.s' ||
        fail "terminal ($flavour): no status line: $(tmux_ capture-pane -p -t "$flavour" | tail -3)"
      # The picture's screen shows the same status line on Windows as on
      # Linux. (Wine's console draws the picture's cells in its 16 colours
      # and keeps its own idea of the cursor, so the cells themselves are not
      # compared; it may draw the screen twice, the first time before its
      # size is known; and the line may come broken in two, without the
      # space it broke at: spaces are left out of the comparison.)
      if [ "$flavour" = linux ]; then
        linux_status_line() {
          tmux_ capture-pane -p -t linux >"$t/linux.screen"
          status_line=$(tail -n 1 "$t/linux.screen")
          [[ $status_line == *logo.s* ]]
        }
        wait_for linux_status_line || fail "terminal (linux): the status line is not the last line: $(tail -n 3 "$t/linux.screen")"
      else
        shows_status_line() {
          tmux_ capture-pane -p -t windows >"$t/windows.screen"
          tr -d ' \n' <"$t/windows.screen" | grep -qF -- "${status_line// /}"
        }
        [ -n "$status_line" ] && wait_for shows_status_line ||
          fail "terminal: the Windows screen lacks the status line '$status_line': $(tail -n 3 "$t/windows.screen")"
      fi
      tmux_ send-keys -t "$flavour" r r Right Down Enter
      wait_for tmux_capture_has "$flavour" 'wrote' ||
        fail "terminal ($flavour): Enter wrote no block: $(tmux_ capture-pane -p -t "$flavour" | tail -3)"
      tmux_ send-keys -t "$flavour" Escape
      wait_for test -s "$t/$flavour/status" ||
        fail "terminal ($flavour): the run did not end after Esc: $(tmux_ capture-pane -p -t "$flavour" | tail -3)"
    done
    if [ -s "$t/linux/status" ] && [ -s "$t/windows/status" ]; then
      cmp -s "$t/linux/status" "$t/windows/status" || fail "terminal: status $(cat "$t/linux/status") on Linux, $(cat "$t/windows/status") on Windows"
      cmp -s "$t/linux/logo.s" "$t/windows/logo.s" || fail "terminal: logo.s differs between the terminal displays"
      grep -q '_logo0_HSize:' "$t/windows/logo.s" 2>/dev/null || fail "terminal: the Windows run exported nothing"
    fi
    # Ctrl+C on the picture's screen: the console handler hands the console
    # back (main screen, cursor) before the run ends.
    mkdir -p "$t/ctrl_c"
    cp "$repo/examples/logo.bmp" "$t/ctrl_c/logo.bmp"
    tmux_ new-session -d -s ctrl_c -x 200 -y 60 -c "$t/ctrl_c" \
      "VELTRIN_DISPLAY=terminal TERM=xterm-256color COLORTERM=truecolor env -u DISPLAY $(printf '%q ' "$wine_run" --prefix "$prefix" --timeout "$wine_deadline" "$exe") logo.bmp; echo \$? >status; sleep 60"
    alternate() { [ "$(tmux_ display -p -t ctrl_c '#{alternate_on}')" = "$1" ]; }
    if wait_for tmux_capture_has ctrl_c 'FILE: logo.bmp'; then
      tmux_ send-keys -t ctrl_c Space
      if wait_for alternate 1 && wait_for tmux_capture_has ctrl_c 'logo.s'; then
        tmux_ send-keys -t ctrl_c C-c
        wait_for test -s "$t/ctrl_c/status" || fail "terminal: Ctrl+C did not end the run"
        alternate 0 || fail "terminal: after Ctrl+C the console is still on the alternate screen"
        # STATUS_CONTROL_C_EXIT (0xC000013A), of which a Unix parent sees the low byte.
        [ "$(cat "$t/ctrl_c/status" 2>/dev/null)" = 58 ] ||
          fail "terminal: Ctrl+C ended the run with status $(cat "$t/ctrl_c/status" 2>/dev/null), not STATUS_CONTROL_C_EXIT"
      else
        fail "terminal: the picture's screen did not come on the alternate screen: $(tmux_ capture-pane -p -t ctrl_c | tail -3)"
      fi
    else
      fail "terminal: no information screen for the Ctrl+C run"
    fi
    # Ctrl+C in the middle of a block: the block is finished first, then the
    # run ends; the output is never torn. (A display's journal stays until
    # its companions are made, as on Linux: the next run finds the block whole.)
    if [ -n "${whole:-}" ]; then
      mid=0
      for round in 1 2 3; do
        h=$t/held$round
        mkdir -p "$h"
        cp "$k/windows/P.BMP" "$h/P.BMP"
        tmux_ new-session -d -s "held$round" -x 200 -y 60 -c "$h" \
          "VELTRIN_DISPLAY=terminal TERM=xterm-256color COLORTERM=truecolor env -u DISPLAY $(printf '%q ' "$wine_run" --prefix "$prefix" --timeout "$wine_deadline" "$exe") P.BMP; echo \$? >status; sleep 60"
        wait_for tmux_capture_has "held$round" 'FILE: P.BMP' || { fail "terminal: no information screen for P.BMP"; continue; }
        tmux_ send-keys -t "held$round" Space
        wait_for tmux_capture_has "held$round" 'P.s' || { fail "terminal: no status line for P.BMP"; continue; }
        tmux_ send-keys -t "held$round" t g Enter
        size=0
        end=$(($(now_us) + $(scaled 30) * 1000000))
        while ((size <= none && ${EPOCHREALTIME//[!0-9]/} < end)); do size=$(stat -c %s "$h/P.s" 2>/dev/null || echo 0); done
        tmux_ send-keys -t "held$round" C-c
        ((size > none && size < whole)) && mid=$((mid + 1))
        wait_for test -s "$h/status" || fail "terminal: Ctrl+C during a block did not end the run"
        final=$(stat -c %s "$h/P.s" 2>/dev/null || echo 0)
        ((size <= none || final == whole)) ||
          fail "terminal: Ctrl+C during a block left $final bytes, not the whole block's $whole (the block had $size when it came)"
      done
      echo "terminal: Ctrl+C came during the block in $mid of 3 runs"
    fi
    tmux_ kill-server 2>/dev/null
    tmux_socket=""
    echo "terminal: checked"
  fi
fi

if wants window; then
  sdl_dir=$(dirname "$exe")
  if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    echo "window: SKIPPED, Xvfb or xdotool is missing (Debian: xvfb, xdotool)"
  elif [ ! -f "$sdl_dir/SDL2.dll" ]; then
    echo "window: SKIPPED, no SDL2.dll beside $exe (scripts/windows/build_sdl.sh, then build the windows preset)"
  else
    w=$work/window
    mkdir -p "$w"
    cp "$repo/examples/logo.bmp" "$w/logo.bmp"
    if ! start_xvfb "$w"; then
      fail "window: no X server"
    else
      mkfifo "$w/keys"
      (cd "$w" && VELTRIN_DISPLAY=window "$wine_run" --prefix "$prefix" --timeout "$(scaled 90)" "$exe" logo.bmp <"$w/keys" \
        >"$w/run.out" 2>"$w/run.err"; echo $? >"$w/status") &
      exec 8>"$w/keys"
      # The information screen's key comes from standard input; then the window shows.
      printf ' ' >&8
      window_id() { xdotool search --onlyvisible --name '^veltrin' 2>/dev/null | head -n1; }
      # The first wine run on a display makes its prefix: up to a minute.
      window_or_end() { [ -n "$(window_id)" ] || [ -s "$w/status" ]; }
      wait_up_to 60 window_or_end
      wid=$(window_id)
      if [ -z "$wid" ]; then
        fail "window: no window came: $(cat "$w/run.err"); $(xvfb_state); the display has: $(xdotool search --name . 2>/dev/null | while read -r id; do printf '%s ' "$id:$(xdotool getwindowname "$id" 2>/dev/null)"; done)"
      else
        xdotool windowfocus --sync "$wid" 2>/dev/null
        xdotool key --window "$wid" r Return
        wait_for grep -q '^_logo0_HSize:' "$w/logo.s" || fail "window: Return wrote no block: $(cat "$w/run.err")"
        xdotool key --window "$wid" Escape
        wait_for test -s "$w/status" || fail "window: the run did not end after Esc"
        mkdir -p "$w/linux"
        cp "$repo/examples/logo.bmp" "$w/linux/logo.bmp"
        run linux "$w/linux" ' r\r\033' "$w/linux" logo.bmp
        cmp -s "$w/linux/logo.s" "$w/logo.s" || fail "window: the window's export differs from Linux's (status $(cat "$w/status"); $(cat "$w/run.err"))"
      fi
      exec 8>&-
    fi
    unset DISPLAY XAUTHORITY
    echo "window: checked"
  fi
fi

if ((failures)); then
  echo "$failures failure(s); KEEP_WORK=1 keeps $work"
  exit 1
fi
echo "Windows under wine: all checked parts agree with Linux"
