# Helpers shared by the test scripts; sourced, not run.

# Ends the test as skipped (CTest's SKIP_RETURN_CODE) with the reason.
skip() { echo "SKIPPED: $*"; exit 77; }

# Every deadline of the scripts is a base time, what an idle machine needs
# with room to spare, times VELTRIN_TEST_TIME_SCALE (default 3): one factor
# for a busy or slow machine, never a test's own numbers.
time_scale=${VELTRIN_TEST_TIME_SCALE:-3}
[[ $time_scale =~ ^[0-9]+([.][0-9]+)?$ ]] && [[ $time_scale != 0 && ! $time_scale =~ ^0[.]0*$ ]] ||
  { echo "FAIL: VELTRIN_TEST_TIME_SCALE='$time_scale' is no positive number" >&2; exit 1; }
# SECONDS scaled, whole seconds (at least 1).
scaled() { awk -v s="$1" -v f="$time_scale" 'BEGIN { t = int(s * f + 0.999); print t < 1 ? 1 : t }'; }
now_us() { local t=$EPOCHREALTIME; echo "${t//[!0-9]/}"; }

# wait_up_to SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds,
# at most SECONDS (scaled). A wait that fails says on standard error what it
# waited for; the caller says what it saw.
wait_up_to() {
  local limit end
  limit=$(scaled "$1")
  shift
  end=$(($(now_us) + limit * 1000000))
  while :; do
    "$@" && return 0
    (($(now_us) < end)) || break
    sleep 0.1
  done
  echo "(waited $limit s for: $*)" >&2
  return 1
}
# The usual wait: 15 s.
wait_for() { wait_up_to 15 "$@"; }

# Whether PID is one of this shell's background jobs and still running. A
# job that ended was reaped by the shell, and its number may belong to
# another program by now (pids wrap around quickly on a busy machine): never
# signal a number this does not vouch for.
running() { [[ " $(jobs -pr | tr '\n' ' ') " == *" $1 "* ]]; }
# Signals (default TERM) every background job of this shell still running.
stop_jobs() {
  local pids
  pids=$(jobs -pr)
  [ -z "$pids" ] || kill "-${1:-TERM}" $pids 2>/dev/null
  return 0
}

# An X server of the script's own, in FOLDER: a free display number that
# Xvfb picks (-displayfd), a cookie that only this script's clients hold, so
# that nothing else on the machine still naming that number (a neighbour's
# window manager, a client of an earlier server) reaches it, and no reset
# each time its last client leaves. Exports DISPLAY and XAUTHORITY; sets
# xvfb_pid. On failure says why and returns 1.
start_xvfb() {  # FOLDER [WIDTHxHEIGHTxDEPTH]
  local dir=$1 screen=${2:-1280x1024x24}
  # One entry for any address and display number (family 65535, empty
  # number), so the file is written before the number is known.
  { printf '\377\377\0\0\0\0\0\022MIT-MAGIC-COOKIE-1\0\020' && head -c 16 /dev/urandom; } >"$dir/xauthority" || return 1
  rm -f "$dir/display.number"
  Xvfb -displayfd 3 -auth "$dir/xauthority" -noreset -nolisten tcp -screen 0 "$screen" \
    3>"$dir/display.number" >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  xvfb_dir=$dir
  xvfb_up() { [ -s "$xvfb_dir/display.number" ] || ! running "$xvfb_pid"; }
  wait_for xvfb_up
  if [ ! -s "$dir/display.number" ] || ! running "$xvfb_pid"; then
    echo "Xvfb did not start: $(xvfb_state)"
    return 1
  fi
  export DISPLAY=:$(head -n1 "$dir/display.number") XAUTHORITY=$dir/xauthority
}
# What became of the X server, for a failure message.
xvfb_state() {
  if running "${xvfb_pid:-}"; then
    echo "Xvfb (process $xvfb_pid, display ${DISPLAY:-none}) is running"
  else
    echo "Xvfb (process ${xvfb_pid:-none}) has ended; its log: $(tail -n 5 "$xvfb_dir/xvfb.log" 2>/dev/null | tr '\n' ' ')"
  fi
}

# A work folder with a tmux server of its own, made the current folder; the
# socket's name is relative, so the folder's path never enters a command
# line. Both go when the script ends (KEEP_WORK=1 keeps the folder).
tmux_() { tmux -S tmux.socket -f /dev/null "$@"; }
enter_tmux_work() {
  work=$(mktemp -d)
  trap 'tmux_ kill-server 2>/dev/null; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
  cd "$work" || exit 1
}
