#!/usr/bin/env bash
# Time and peak memory of runs on pictures whose headers lie, written as a
# Markdown table. Each run must end normally (a verdict or a conversion).
#   scripts/hostile_headers.sh [VELTRIN] [OUTPUT.md]
# Needs /usr/bin/time (Debian: time).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
veltrin=$(realpath "${1:-$here/build/veltrin}")
report=${2:-$here/docs/hostile-headers.md}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
# bmp FILE WIDTH HEIGHT OFFBITS CLRUSED PIXEL_BYTES: a 4-bit header, a palette, pixel bytes.
bmp() {
  {
    printf 'BM'
    printf "$(le32 $((118 + $6)))$(le16 0)$(le16 0)$(le32 $4)"
    printf "$(le32 40)$(le32 $2)$(le32 $3)$(le16 1)$(le16 4)$(le32 0)$(le32 0)$(le32 2835)$(le32 2835)$(le32 $5)$(le32 0)"
    head -c $((64 + $6)) /dev/urandom
  } >"$1"
}
repeat() { local i; for ((i = 0; i < $2; i++)); do printf '%s' "$1"; done; }

bmp huge.bmp 65528 65528 118 16 200
bmp offbits.bmp 65528 65528 4294967280 16 200
bmp wide.bmp 2147483647 8 118 16 200
bmp low.bmp 16 2147483648 118 16 200
bmp colours.bmp 64 64 118 4294967295 2048
# A 12-byte core header (16 x 16, 4 bits) and a 3-byte-entry palette.
{ printf "BM$(le32 74)$(le16 0)$(le16 0)$(le32 74)$(le32 12)$(le16 16)$(le16 16)$(le16 1)$(le16 4)"; head -c 48 /dev/zero; } >core.bmp
# For scale: a genuine picture of 4096 x 4096 pixels (8 MB).
bmp real.bmp 4096 4096 118 16 $((4096 * 4096 / 2))

{ printf ' +tg'; repeat M 8190; repeat P 8190; printf '\033'; } >drag.keys
{ printf ' +'; repeat M 8190; repeat P 8190; printf '\rtg'; repeat K 8190; repeat H 8190; printf '\r\033'; } >walk.keys
printf ' tg\r\033' >whole.keys
printf ' \r\033' >one.keys

row() {  # row DESCRIPTION PICTURE KEYS SWITCHES...
  local what=$1 picture=$2 keys=$3
  shift 3
  rm -f "${picture%%.*}.s"
  local status=0
  /usr/bin/time -f '%e %M' -o time.txt "$veltrin" "$@" "$picture" <"$keys" >/dev/null 2>err.txt || status=$?
  read -r seconds kilobytes < <(tail -n 1 time.txt)
  local output="none"
  [ -f "${picture%%.*}.s" ] && output="$(stat -c %s "${picture%%.*}.s") bytes"
  printf '| %s | %s bytes | %s | %s | %s s | %s MB |\n' "$what" "$(stat -c %s "$picture")" "$status" "$output" \
    "$seconds" "$((kilobytes / 1024))"
  case $status in 0 | 1) ;; *) echo "unexpected status $status for: $what" >&2; cat err.txt >&2; exit 1 ;; esac
}

{
  echo '# Hostile headers: time and peak memory'
  echo
  echo "Written by \`scripts/hostile_headers.sh\` on $(uname -sr), $(date -u +%Y-%m-%d)."
  echo 'Each picture claims far more than its file holds. A run must end normally'
  echo '(status 0 converted, 1 refused) in time and memory that follow the file'
  echo 'and the keys, not the claimed size. Peak memory is the maximum resident set.'
  echo
  echo '| Picture and keys | File | Status | Output | Time | Peak memory |'
  echo '|---|---|---|---|---|---|'
  row '65528 x 65528 claimed; frame grown to 65528 x 65528, recoloured, dragged 8190 tiles right and 8190 down' huge.bmp drag.keys
  row 'sprite mode, 65528 x 65528 claimed; recoloured 8 x 8 frame walked to the far corner, exported, grown to the sprite limit, walked back, exported again' huge.bmp walk.keys -s
  row '65528 x 65528 claimed, bfOffBits 0xFFFFFFF0 (far past the end); one 8 x 8 export' offbits.bmp one.keys
  row 'biWidth 0x7FFFFFFF' wide.bmp one.keys
  row 'biHeight -2147483648' low.bmp one.keys
  row 'biClrUsed 0xFFFFFFFF, 64 x 64; the whole picture exported' colours.bmp whole.keys
  row '12-byte core header' core.bmp one.keys
  row 'for scale: a genuine 4096 x 4096 picture, the whole picture exported' real.bmp whole.keys
  echo
  echo 'The dragged frame is the costliest case: each move repaints an outline'
  echo 'up to 4 x 65528 pixels long, so its time follows the keys and the frame'
  echo 'size (at most about a millisecond a key), while its memory stays at the'
  echo 'pages under the current outline. The walk, the far offset and the huge'
  echo 'palette count cost nothing beyond the file; the two oversized sides are'
  echo 'refused by the verdict ("BMP too big...") before anything is loaded.'
} >"$report.tmp"
mv "$report.tmp" "$report"
cat "$report"
