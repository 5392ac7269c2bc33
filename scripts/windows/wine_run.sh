#!/usr/bin/env bash
# Runs a Windows program under wine as a test host: a private prefix, made
# once and kept, no dialogs, a deadline, the program's exit status passed on.
#
#   scripts/windows/wine_run.sh [--prefix DIR] [--timeout SECONDS] PROGRAM.exe [ARGUMENTS...]
#
# The prefix is DIR (default: $WINEPREFIX, else build-windows/wine); making it
# (wineboot) takes a while once, and is done under a lock so that parallel
# tests share it. Standard input, output and error are the program's own.
# Status: the program's, 124 when the deadline (default 60 s) passed, 125
# when wine itself could not be set up. The window's display is the caller's
# DISPLAY; without one wine shows no window at all.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
prefix=${WINEPREFIX:-$here/../../build-windows/wine}
deadline=60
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

mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
export WINEPREFIX=$prefix WINEARCH=win64
# No debug channels (also keeps Debian's wine from asking for wine32 on
# every run); no Mono or Gecko installer, no menu entries or file
# associations written into the user's home.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"

# The prefix is made once: wineboot, then wait until its wineserver has
# written the registry. Whoever holds the lock makes it; the others wait.
if [ ! -f "$prefix/.veltrin-ready" ]; then
  command -v flock >/dev/null || fail "flock is missing (Debian: apt-get install util-linux)"
  exec 9>"$prefix.lock"
  flock -w 300 9 || fail "waited 300 s for another run to make the wine prefix $prefix"
  if [ ! -f "$prefix/.veltrin-ready" ]; then
    started=$SECONDS
    timeout --kill-after=10 240 wine wineboot --init </dev/null >"$prefix.boot.log" 2>&1 ||
      fail "wineboot could not make the prefix $prefix (see $prefix.boot.log)"
    timeout 60 wineserver --wait || fail "the wineserver of $prefix did not finish within 60 s"
    echo "wine_run.sh: made the wine prefix $prefix in $((SECONDS - started)) s" >&2
    touch "$prefix/.veltrin-ready"
  fi
  exec 9>&-
fi

# The process that timeout starts becomes the Windows program itself (wine
# execs its loader), so the deadline ends the program and nothing else of
# the prefix, which parallel runs share.
status=0
timeout --kill-after=5 "$deadline" wine "$@" || status=$?
if ((status == 124 || status == 137)); then
  echo "wine_run.sh: $1 did not finish within $deadline s" >&2
  exit 124
fi
exit "$status"
