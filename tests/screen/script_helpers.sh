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
