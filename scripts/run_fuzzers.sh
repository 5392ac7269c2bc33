#!/usr/bin/env bash
# Runs each fuzz target for a bounded time from its committed seed corpus.
#   scripts/run_fuzzers.sh BUILD_DIR [SECONDS_PER_TARGET]
# Fails when any target finds a crash, a sanitizer report, a leak, a slow
# input or an out-of-memory; the input is left in BUILD_DIR/fuzz-findings/.
set -euo pipefail
build=$1 seconds=${2:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
findings="$build/fuzz-findings"
mkdir -p "$findings"
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

status=0
for target in picture png keys escape output; do
  # New inputs go to a scratch corpus; the committed seeds stay as they are.
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  echo "fuzz_$target: ${seconds}s"
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/$target-" "$work" "$here/fuzz/corpus/$target" \
      >"$findings/$target.log" 2>&1; then
    echo "fuzz_$target FAILED; log: $findings/$target.log"
    tail -40 "$findings/$target.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$findings/$target.log" || true
  fi
  rm -rf "$work"
done
exit $status
