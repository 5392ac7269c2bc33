#!/usr/bin/env bash
# The install as a user gets it: `cmake --install` into a scratch prefix puts
# the program, the manual page and the documents in their places, the
# installed program converts the example, and the page renders without a
# warning.
#   install_check.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1 source=$2

fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "SKIPPED: $*"; exit 77; }

scratch=$(mktemp -d) || fail "no scratch folder"
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "cmake --install"; }

for file in bin/veltrin share/man/man1/veltrin.1 share/doc/veltrin/README.md share/doc/veltrin/examples/logo.bmp; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/bin/veltrin" ] || fail "bin/veltrin is not executable"

mkdir "$scratch/run" && cp "$prefix/share/doc/veltrin/examples/logo.bmp" "$scratch/run/" || fail "no example"
(cd "$scratch/run" && printf ' rr\r\033' | timeout 30 "$prefix/bin/veltrin" -s logo.bmp >/dev/null 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "the installed program ended with status $status"
grep -qx '_logo0_HSize:.*\$3' "$scratch/run/logo.s" || fail "the installed program did not export the 24 x 8 block"

command -v groff >/dev/null || skip "groff is missing, so the manual page is not checked (Debian: groff-base)"
warnings=$(groff -ww -z -man "$prefix/share/man/man1/veltrin.1" 2>&1)
[ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"
if command -v mandoc >/dev/null; then
  warnings=$(mandoc -Tlint "$prefix/share/man/man1/veltrin.1" 2>&1)
  [ -z "$warnings" ] || fail "mandoc warns about the manual page: $warnings"
fi
# The page covers each switch and each variable the program reads.
for word in '\\-s' '\\-f' VELTRIN_DISPLAY 'EXIT STATUS'; do
  grep -q -- "$word" "$prefix/share/man/man1/veltrin.1" || fail "the manual page does not mention $word"
done
[ "$(cmp -s "$source/docs/veltrin.1" "$prefix/share/man/man1/veltrin.1"; echo $?)" = 0 ] || fail "the installed page is not docs/veltrin.1"
echo "install: fine"
