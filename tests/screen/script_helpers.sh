# Helpers shared by the display test scripts; sourced, not run.

# Ends the test as skipped (CTest's SKIP_RETURN_CODE) with the reason.
skip() { echo "SKIPPED: $*"; exit 77; }

# Waits up to 15 s for a command to succeed.
wait_for() {
  local i
  for ((i = 0; i < 150; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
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
