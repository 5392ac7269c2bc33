#!/usr/bin/env bash
# Byte-compares the .s files and exit statuses of two veltrin binaries over a
# set of pictures and key sequences: run it before and after a speed change.
#   bench/compare_outputs.sh REFERENCE_BINARY CANDIDATE_BINARY [WORK_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
ref="$(realpath "$1")"
new="$(realpath "$2")"
work="${3:-}"
if [ -z "$work" ]; then work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT; fi
mkdir -p "$work/pictures"
cd "$work/pictures"

gen() { python3 "$here/make_pictures.py" "$@"; }
gen --size 320x200 --out S320.BMP
gen --size 1024x1024 --out M1024.BMP
gen --size 4096x4096 --out BIG.BMP
gen --size 4095x4097 --out ODD.BMP
gen --size 5x3 --out FIVE.BMP
gen --size 33x39 --out SPRITE.BMP
gen --size 100x-50 --out TOPDOWN.BMP
gen --size 600x400 --truncate 30000 --out SHORT.BMP
gen --size 65528x65528 --hostile --out HOSTILE.BMP

right=$(printf '\\0M%.0s' $(seq 130))
cases=(
  "S320.BMP| tg\r\033"
  "BIG.BMP| tg\r\033"
  "ODD.BMP| tg\r\033"
  "M1024.BMP|-s -f| rrff\r\0M\0Pr\r\033"
  "M1024.BMP| \0M\0M\0Prrrfff\r+\r\033"
  "M1024.BMP| ${right}rrr\r\033"
  "FIVE.BMP| \r\033"
  "SPRITE.BMP|-s| tg\r\0M\0P\r\033"
  "TOPDOWN.BMP| tg\r\033"
  "SHORT.BMP| tg\r\033"
  "HOSTILE.BMP| \r\033"
  "S320.BMP| tg\r\r\r\033"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r picture a b <<<"$entry"
  if [ -n "${b:-}" ]; then switches=$a keys=$b; else switches="" keys=$a; fi
  for side in ref new; do
    bin=$ref; [ $side = new ] && bin=$new
    rm -f "${picture%%.*}.s"
    # shellcheck disable=SC2086
    status=0; printf "$keys" | "$bin" $switches "$picture" >/dev/null 2>&1 || status=$?
    echo "$status" >"$work/$side.status"
    mv "${picture%%.*}.s" "$work/$side.s" 2>/dev/null || : >"$work/$side.s"
  done
  if cmp -s "$work/ref.s" "$work/new.s" && cmp -s "$work/ref.status" "$work/new.status"; then
    echo "same      $picture $switches ($(stat -c %s "$work/new.s") bytes)"
  else
    echo "DIFFERENT $picture $switches"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
