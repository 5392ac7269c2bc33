#!/usr/bin/env bash
# Runs a Windows program under wine as a test host: a private prefix, made
# once and kept, no dialogs, a deadline, the program's exit status passed on.
#
#   scripts/windows/wine_run.sh [--prefix DIR] [--timeout SECONDS] PROGRAM.exe [ARGUMENTS...]
#
# The prefix is DIR (default: $WINEPREFIX, else build-windows/wine), and
# DIR-display for runs with a DISPLAY (see below); making it (wineboot) takes
# a few seconds once, under a lock, so that parallel tests share it.
# Standard input, output and error are the program's own. Status: the
# program's, 124 when the deadline (default 60 s) passed, 125 when wine
# itself could not be set up. A window goes to the caller's DISPLAY; without
# one wine shows none. The default deadline and the waits for the prefix
# are times VELTRIN_TEST_TIME_SCALE (default 3), as every wait of the tests;
# --timeout is taken as given.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
prefix=${WINEPREFIX:-$here/../../build-windows/wine}
scaled() { awk -v s="$1" -v f="${VELTRIN_TEST_TIME_SCALE:-3}" 'BEGIN { t = int(s * f + 0.999); print t < 1 ? 1 : t }'; }
deadline=$(scaled 60)
while (($#)); do
  case $1 in
    --prefix) prefix=$2; shift 2 ;;
    --timeout) deadline=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
fail() { echo "wine_run.sh: $*" >&2; exit 125; }
(($#)) || fail "no program given; usage: wine_run.sh [--prefix DIR] [--timeout SECONDS] PROGRAM.exe [ARGUMENTS...]"
command -v wine >/dev/null || fail "wine is missing (Debian: apt-get install wine wine64)"
command -v wineserver >/dev/null || fail "wineserver is missing (Debian: apt-get install wine wine64)"

mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")
# No debug channels (also keeps Debian's wine from asking for wine32 on
# every run); no Mono or Gecko installer, no menu entries or file
# associations written into the user's home.
export WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"

# A prefix's wineserver binds the desktop to the display of the first program
# that needs one (a console in a terminal binds it to none) and then refuses
# windows to the others. So runs with a DISPLAY have a prefix of their own,
# made from the first by hard links (no second wineboot), with copies of the
# registry files that each wineserver rewrites. Two X servers at once on
# that prefix are not supported.
base=$prefix
[ -z "${DISPLAY:-}" ] || prefix=$base-display
ready=.veltrin-ready

# Made once, by whoever holds the lock; the others wait. Nothing is said on
# success: the program's standard error stays its own.
if [ ! -f "$prefix/$ready" ]; then
  command -v flock >/dev/null || fail "flock is missing (Debian: apt-get install util-linux)"
  exec 9>"$base.lock"
  lock_wait=$(scaled 300)
  flock -w "$lock_wait" 9 || fail "waited $lock_wait s for another run to make the wine prefix $prefix"
  if [ ! -f "$base/$ready" ]; then
    started=$SECONDS
    rm -rf "$base"
    mkdir -p "$base"
    WINEPREFIX=$base timeout --kill-after=10 "$(scaled 240)" wine wineboot --init </dev/null >"$base.boot.log" 2>&1 ||
      fail "wineboot could not make the prefix $base (see $base.boot.log)"
    # Until its wineserver has gone the registry may not be on disk yet.
    WINEPREFIX=$base timeout "$(scaled 60)" wineserver --wait ||
      fail "the wineserver of $base did not finish within $(scaled 60) s"
    echo "made in $((SECONDS - started)) s" >>"$base.boot.log"
    touch "$base/$ready"
  fi
  if [ ! -f "$prefix/$ready" ]; then
    rm -rf "$prefix" "$prefix.part"
    cp -al "$base" "$prefix.part" 2>/dev/null || cp -a "$base" "$prefix.part" || fail "cannot copy $base to $prefix"
    for registry in "$base"/*.reg; do cp --remove-destination "$registry" "$prefix.part/" || fail "cannot copy $registry"; done
    mv "$prefix.part" "$prefix"
  fi
  exec 9>&-
fi
export WINEPREFIX=$prefix
# The wineserver that wine starts ends 3 s after its last program; a program
# that starts as it ends loses its connection ("wine client error:0:
# recvmsg: Connection reset by peer"), and a busy machine makes that likely
# between back-to-back runs. So the prefix's server stays a minute past its
# last program (status 2: one is running already). Whoever is done with the
# prefix ends it with `wineserver -k`. It keeps every descriptor it is
# given, so it gets none of ours: a pipe or fifo it held would never end.
(
  for fd in /proc/self/fd/*; do fd=${fd##*/}; ((fd > 2)) && eval "exec $fd>&-"; done
  exec wineserver -p60
) </dev/null >/dev/null 2>&1 || (($? == 2)) || fail "wineserver could not start for $prefix"

# The program runs as our child in our own process group, so that it may
# read a terminal it is started on and gets a Ctrl+C there once, straight
# from the terminal (timeout(1) would pass it on a second time). The wait
# has its deadline from a timer beside it. The process wine starts becomes
# the Windows program itself, so the deadline ends that program and nothing
# else of the prefix, which parallel runs share.
program=0
trap ':' INT QUIT
trap '((program)) && kill -TERM "$program" 2>/dev/null' TERM HUP
wine "$@" <&0 &
program=$!
# The timer shares the terminal's process group too: a Ctrl+C there must not end it.
(trap '' INT QUIT HUP && exec sleep "$deadline") </dev/null >/dev/null 2>&1 &
timer=$!
while :; do
  ended=""
  status=0
  wait -n -p ended "$program" "$timer" || status=$?
  [ -z "${ended:-}" ] || break  # a signal we caught ends the wait early and unsets `ended`
done
# Whether the program is still running: asked of the shell's jobs, since once
# the shell has reaped it its number may be another process's.
program_running() { [[ " $(jobs -pr | tr '\n' ' ') " == *" $program "* ]]; }
if [ "$ended" = "$timer" ]; then
  kill -TERM "$program" 2>/dev/null || true
  for _ in $(seq 50); do program_running || break; sleep 0.1; done
  ! program_running || kill -KILL "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  echo "wine_run.sh: $1 did not finish within $deadline s" >&2
  exit 124
fi
kill "$timer" 2>/dev/null || true
wait "$timer" 2>/dev/null || true
exit "$status"
