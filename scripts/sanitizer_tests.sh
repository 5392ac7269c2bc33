#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it; any report fails the run.
#   scripts/sanitizer_tests.sh BUILD_DIR [JOBS]
set -euo pipefail
build=$1 jobs=${2:-2}
here=$(cd "$(dirname "$0")/.." && pwd)

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRIN_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$jobs"

# A report aborts the process (status 134), never the plain status 1 that
# also means "picture refused", so no test can mistake one for the other.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" -j"$jobs" --output-on-failure -E '^display_window$'
# SDL's X11 and D-Bus libraries keep allocations to the end of the process
# and unload before LeakSanitizer can name them; everything else is checked.
ASAN_OPTIONS="abort_on_error=1:detect_leaks=0" ctest --test-dir "$build" --output-on-failure -R '^display_window$'
