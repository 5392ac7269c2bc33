#!/usr/bin/env bash
# One command from a fresh clone: builds veltrin (Release, with the
# microbenchmarks when Google Benchmark is installed) in build-bench/, then
# times whole conversions and rewrites docs/performance.md, then counts the
# bytes the terminal display sends (bench/terminal_bytes.py, under tmux).
#   bench/run.sh [--quick] [--runs N] [--rounds N] [--out FILE|-] ...   (options of bench/run_bench.py)
#   BUILD_DIR=/somewhere bench/run.sh                                   (another build directory)
#   BASELINE_REF=<commit> bench/run.sh                                  (that commit, built beside,
#                                                                         timed as "before" in the same rounds)
#   bench/run.sh --cases enters                                         (only the 10,000 to 30,000 one-tile exports)
#   bench/run.sh --no-displays                                          (no tmux or Xvfb: no display idle figures)
#   bench/run.sh --pictures 1024,4096,8192                              (only those square pictures)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build-bench}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELTRIN_BENCH=ON >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" >/dev/null
baseline=()
if [ -n "${BASELINE_REF:-}" ]; then
  source_dir="$build/baseline-src"
  rm -rf "$source_dir"
  git worktree prune
  git worktree add --detach "$source_dir" "$BASELINE_REF" >/dev/null 2>&1
  trap 'git worktree remove --force "$source_dir"' EXIT
  cmake -S "$source_dir" -B "$build/baseline" -DCMAKE_BUILD_TYPE=Release -DVELTRIN_TESTS=OFF >/dev/null
  cmake --build "$build/baseline" --target veltrin -j"${JOBS:-$(nproc)}" >/dev/null
  baseline=(--baseline "$build/baseline/veltrin")
fi
python3 bench/run_bench.py --binary "$build/veltrin" --work "$build/bench-work" "${baseline[@]}" "$@"
# The terminal's bytes need tmux; --no-displays and --cases enters leave them out.
if command -v tmux >/dev/null && [[ " $* " != *" --no-displays "* && " $* " != *" --cases enters "* ]]; then
  python3 bench/terminal_bytes.py --binary "$build/veltrin" ${BASELINE_REF:+--baseline "$build/baseline/veltrin"}
fi
