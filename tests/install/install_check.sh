#!/usr/bin/env bash
# The install as a user gets it: `cmake --install` into a scratch prefix puts
# the program, the manual page, the documents and the completion in their
# places, the installed program converts the example, the page carries the
# version and renders without a warning, and the copyright file and the
# changelog are made from LICENSE and NEWS.md as Debian wants them.
#   install_check.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build=$1 source=$2 version=$3
source "$(dirname "$0")/../screen/script_helpers.sh"  # the deadlines' factor (scaled)

fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "SKIPPED: $*"; exit 77; }

scratch=$(mktemp -d) || fail "no scratch folder"
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "cmake --install"; }

doc=share/doc/veltrin
for file in bin/veltrin share/man/man1/veltrin.1.gz $doc/README.md $doc/NEWS.md $doc/LICENSE $doc/copyright \
  $doc/changelog.gz $doc/docs/genesis.md $doc/docs/window-blocks.png $doc/examples/logo.bmp share/bash-completion/completions/veltrin; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/bin/veltrin" ] || fail "bin/veltrin is not executable"

mkdir "$scratch/run" && cp "$prefix/share/doc/veltrin/examples/logo.bmp" "$scratch/run/" || fail "no example"
(cd "$scratch/run" && printf ' rr\r\033' | timeout "$(scaled 30)" "$prefix/bin/veltrin" -s logo.bmp >/dev/null 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "the installed program ended with status $status"
grep -qx '_logo0_HSize:.*\$3' "$scratch/run/logo.s" || fail "the installed program did not export the 24 x 8 block"

# Debian's gzip -9n: no file name, no time, best compression.
for file in share/man/man1/veltrin.1.gz $doc/changelog.gz; do
  header=$(od -An -tx1 -N10 "$prefix/$file" | tr -d ' \n')
  [[ $header == 1f8b0800000000000203 ]] || fail "$file is not compressed by gzip -9n (header $header)"
done
page=$scratch/veltrin.1
gzip -dc "$prefix/share/man/man1/veltrin.1.gz" >"$page" || fail "the manual page does not decompress"
# The page is docs/veltrin.1 with the version and the newest release's date.
date=$(sed -n 's/^## [^ ]* (\([0-9-]*\))$/\1/p' "$source/NEWS.md" | head -n 1)
[ -n "$date" ] || fail "NEWS.md has no '## VERSION (DATE)' heading"
sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$date/g" "$source/docs/veltrin.1" >"$scratch/expected.1"
cmp -s "$scratch/expected.1" "$page" || fail "the installed page is not docs/veltrin.1 of version $version and date $date"
grep -q "^\.TH VELTRIN 1 $date \"veltrin $version\"" "$page" || fail "the page's title line does not name veltrin $version"

# copyright: DEP-5, holding LICENSE's copyright line and its whole text.
copyright=$prefix/$doc/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
holders=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qx "Copyright: $holders" "$copyright" || fail "copyright lacks 'Copyright: $holders'"
sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed -e 's/^ //' -e 's/^\.$//' >"$scratch/licence"
tail -n +5 "$source/LICENSE" | cmp -s - "$scratch/licence" || fail "copyright does not hold LICENSE's text"

# changelog: a Debian changelog whose newest entry is this version.
first=$(gzip -dc "$prefix/$doc/changelog.gz" | head -n 1)
[ "$first" = "veltrin ($version) unstable; urgency=medium" ] || fail "the changelog starts with '$first'"
if command -v dpkg-parsechangelog >/dev/null; then
  parsed=$(gzip -dc "$prefix/$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version 2>&1)
  [ "$parsed" = "$version" ] || fail "dpkg-parsechangelog reads the changelog as: $parsed"
fi

command -v groff >/dev/null || skip "groff is missing, so the manual page is not checked (Debian: groff-base)"
warnings=$(groff -ww -z -man "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"
if command -v mandoc >/dev/null; then
  warnings=$(mandoc -Tlint "$prefix/share/man/man1/veltrin.1.gz" 2>&1)
  [ -z "$warnings" ] || fail "mandoc warns about the manual page: $warnings"
fi
# The page covers each switch and each variable the program reads.
for word in '\\-s' '\\-f' '\\-\\-version' VELTRIN_DISPLAY 'EXIT STATUS'; do
  grep -q -- "$word" "$page" || fail "the manual page does not mention $word"
done
echo "install: fine"
