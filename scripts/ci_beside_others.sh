#!/usr/bin/env bash
# CI beside other work: two fresh clones of this commit run .ci/run at the
# same time on this machine while a third job does what a busy desktop or a
# shared builder does around them (X servers started and stopped, some
# killed and leaving their sockets behind, X clients knocking on every
# display there is, wine prefixes made, used and removed, tmux servers,
# CPU load). Every round must pass in both clones.
#
#   scripts/ci_beside_others.sh [--rounds N] [--dir DIR] [--no-sdl-cache] [--neighbour-cpu N] [--commit REV]
#   scripts/ci_beside_others.sh --neighbour SECONDS DIR CPU [ROOT_PID...]   (the third job alone)
#
# --rounds: how many times in a row (default 3). --dir: where the clones
# and logs go (default: a new folder under ${TMPDIR:-/tmp}; removed when
# every round passed). The clones get this checkout's cross-built SDL
# (build-windows/sdl/prefix) when it is there, so that no round downloads
# and builds it again; --no-sdl-cache leaves them to build their own.
# --commit: the commit the clones run (default HEAD). --neighbour-cpu: busy
# loops beside the runs (default 2). Each .ci/run
# uses 4 jobs for its build and tests: with both, plan on about 12 cores.
# Status 0 when every run of every round passed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)

# Whether PID is a job of this shell still running (a reaped job's number
# may be another program's by now).
running() { [[ " $(jobs -pr | tr '\n' ' ') " == *" $1 "* ]]; }
# The parent of PID.
parent_of() { sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f2; }
# The display numbers of the X servers that run under the processes ROOTS
# (the clones' runs): their listening sockets, by inode, in /proc/net/unix.
displays_under() {
  local server p root inodes
  for server in $(pgrep -x Xvfb); do
    p=$server
    while [ -n "$p" ] && ((p > 1)); do
      for root in "$@"; do
        if ((p == root)); then
          inodes=$(ls -l "/proc/$server/fd" 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\]/\1/p' | tr '\n' '|')
          [ -n "$inodes" ] && awk -v want="|$inodes" \
            'index(want, "|" $7 "|") && $8 ~ /\/tmp\/\.X11-unix\/X[0-9]+$/ { sub(/.*X/, "", $8); print $8 }' /proc/net/unix | sort -u
          p=1
          break
        fi
      done
      ((p > 1)) && p=$(parent_of "$p")
    done
  done
}

# The neighbour: until SECONDS have passed or it is stopped. ROOTS: the
# processes whose X servers it types into.
neighbour() {
  local seconds=$1 dir=$2 cpu=$3
  shift 3
  local roots=("$@")
  mkdir -p "$dir"
  cd "$dir" || exit 1
  local end=$((SECONDS + seconds)) i=0 pid fixed wine_job="" c socket number
  for ((c = 0; c < cpu; c++)); do
    (trap 'exit 0' TERM; while :; do :; done) &
  done
  trap 'kill $(jobs -pr) 2>/dev/null; wait; exit 0' TERM INT
  while ((SECONDS < end)); do
    i=$((i + 1))
    # An X server of its own, used for a moment, then ended: by TERM, or
    # by KILL, which leaves its socket file in /tmp/.X11-unix.
    Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"x$i.number" >/dev/null 2>&1 &
    pid=$!
    # A server on a fixed number, as a desktop session or xvfb-run would
    # start one (it fails when that number is taken, as it should).
    Xvfb ":$((i % 4 + 20))" -screen 0 320x240x24 -nolisten tcp >/dev/null 2>&1 &
    fixed=$!
    # Clients on every display of the machine, as a stale DISPLAY, a window
    # manager or a screenshot tool would: they look for windows. On the
    # clones' own displays they also type Escape (only there: the machine's
    # other displays are other people's).
    for socket in /tmp/.X11-unix/X*; do
      [ -S "$socket" ] || continue
      DISPLAY=:${socket##*/X} timeout 3 xdotool search --name . >/dev/null 2>&1 &
    done
    for number in $(displays_under "${roots[@]}"); do
      DISPLAY=:$number timeout 3 xdotool key Escape >/dev/null 2>&1 &
    done
    # A tmux server of its own.
    tmux -S "tmux$i" -f /dev/null new-session -d -s n -x 80 -y 24 'sleep 5' 2>/dev/null
    # Every third turn a wine prefix: made, a program run in it twice, its
    # server ended at once, the prefix removed.
    if ((i % 3 == 0)) && command -v wine >/dev/null && ! running "$wine_job"; then
      (
        export WINEPREFIX=$dir/wine$i WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
        timeout 120 wine cmd /c echo made >/dev/null 2>&1
        timeout 60 wine cmd /c echo again >/dev/null 2>&1
        timeout 20 wineserver -k 2>/dev/null
        rm -rf "$WINEPREFIX"
      ) </dev/null &
      wine_job=$!
    fi
    sleep "0.$((RANDOM % 9 + 1))"
    if running "$pid"; then
      if ((RANDOM % 2)); then kill -KILL "$pid"; else kill -TERM "$pid"; fi
    fi
    running "$fixed" && kill -TERM "$fixed"
    wait "$pid" "$fixed" 2>/dev/null
    tmux -S "tmux$i" kill-server 2>/dev/null
    rm -f "tmux$i" "x$i.number"
    sleep 0.5
  done
  kill $(jobs -pr) 2>/dev/null
  wait
}

if [ "${1:-}" = --neighbour ]; then
  shift
  neighbour "$@"
  exit 0
fi

rounds=3 dir="" sdl_cache=1 cpu=2 commit=HEAD
while (($#)); do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --no-sdl-cache) sdl_cache=0; shift ;;
    --neighbour-cpu) cpu=$2; shift 2 ;;
    --commit) commit=$2; shift 2 ;;
    *) echo "usage: $0 [--rounds N] [--dir DIR] [--no-sdl-cache] [--neighbour-cpu N] [--commit REV]" >&2; exit 2 ;;
  esac
done
[ -n "$dir" ] || dir=$(mktemp -d "${TMPDIR:-/tmp}/veltrin-beside.XXXXXX")
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
commit=$(git -C "$repo" rev-parse --verify "$commit^{commit}") || exit 2
[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
  echo "note: the checkout has changes not committed; the clones run commit ${commit:0:12} without them"
echo "commit ${commit:0:12}, $rounds rounds, in $dir"

# Each clone's run is a session of its own, so that stopping this script
# stops everything a run started (by its process group), and nothing else.
neighbour_pid="" pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do
    running "$pid" && kill -TERM -- "-$pid" 2>/dev/null
  done
  running "$neighbour_pid" && kill -TERM "$neighbour_pid" 2>/dev/null
  wait
}
trap stop_all EXIT
trap 'exit 130' INT TERM
failed=0
for ((round = 1; round <= rounds; round++)); do
  started=$SECONDS
  pids=()
  for clone in a b; do
    c=$dir/round$round-$clone
    rm -rf "$c"
    git clone -q --no-checkout "$repo" "$c" && git -C "$c" checkout -q --detach "$commit" || { echo "cannot clone into $c"; exit 1; }
    if ((sdl_cache)) && [ -f "$repo/build-windows/sdl/prefix/.built" ]; then
      mkdir -p "$c/build-windows/sdl"
      cp -a "$repo/build-windows/sdl/prefix" "$c/build-windows/sdl/"
    fi
    (cd "$c" && exec setsid .ci/run) </dev/null >"$c.log" 2>&1 &
    pids+=($!)
  done
  "$0" --neighbour 3600 "$dir/round$round-neighbour" "$cpu" "${pids[@]}" </dev/null >"$dir/round$round-neighbour.log" 2>&1 &
  neighbour_pid=$!
  statuses=()
  for pid in "${pids[@]}"; do
    wait "$pid"
    statuses+=($?)
  done
  pids=()
  kill -TERM "$neighbour_pid" 2>/dev/null
  wait "$neighbour_pid" 2>/dev/null
  neighbour_pid=""
  echo "round $round: clone a status ${statuses[0]}, clone b status ${statuses[1]}, in $((SECONDS - started)) s"
  for i in 0 1; do
    clone=$([ "$i" = 0 ] && echo a || echo b)
    log=$dir/round$round-$clone.log
    grep -h '^RETRY' "$log" | sed "s/^/  $clone: /"
    if ((statuses[i] != 0)); then
      failed=$((failed + 1))
      echo "  $clone failed; the end of $log:"
      tail -n 30 "$log" | sed 's/^/  | /'
    fi
  done
done
if ((failed)); then
  echo "$failed of $((2 * rounds)) runs failed; the clones and logs stay in $dir"
  exit 1
fi
echo "all $((2 * rounds)) runs passed"
rm -rf "$dir"
