#!/usr/bin/env bash
# One command from a fresh clone: builds veltrin (Release, with the
# microbenchmarks when Google Benchmark is installed) in build-bench/, then
# times whole conversions and rewrites docs/performance.md.
#   bench/run.sh [--quick] [--runs N] [--out FILE|-] ...   (options of bench/run_bench.py)
#   BUILD_DIR=/somewhere bench/run.sh                        (another build directory)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build-bench}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELTRIN_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
exec python3 bench/run_bench.py --binary "$build/veltrin" --work "$build/bench-work" "$@"
