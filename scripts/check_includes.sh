#!/usr/bin/env bash
# Lists which folders of src/ include which, from their #include "room/..."
# lines, and fails on an include against the layering:
#   - nothing includes driver/ (it is the top);
#   - selection/ (the key loop) sits on output/, which sits on picture/:
#     picture/ includes neither output/ nor selection/, output/ never
#     includes selection/;
#   - screen/, console/, memory/, sys/ and genesis/ (the bottom) never include
#     picture/, selection/, output/ or driver/.
#   scripts/check_includes.sh [SRC_DIR]
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}
[[ -d $src ]] || { echo "check_includes: no directory '$src'" >&2; exit 2; }

below=" screen console memory sys genesis "
above=" picture selection output driver "

# One "FILE:LINE:ROOM" per project include, FILE relative to src/.
# (grep finds nothing in an empty tree: that is no error.)
includes=$(cd "$src" && { grep -rHnoE --include='*.h' --include='*.cpp' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[A-Za-z0-9_]+/' -- . || true; } |
  sed -E 's|^\./||; s|^([^:]+):([0-9]+):.*"([A-Za-z0-9_]+)/$|\1:\2:\3|')

echo "Folder dependencies (includer -> included):"
for dir in "$src"/*/; do
  room=$(basename "$dir")
  used=$(awk -F: -v room="$room" '{ split($1, p, "/"); if (p[1] == room && $3 != room) print $3 }' <<<"$includes" |
    sort -u | paste -sd ' ' -)
  printf '  %-10s -> %s\n' "$room" "${used:-(none)}"
done

status=0
while IFS=: read -r file line included; do
  [[ -n $file ]] || continue
  room=${file%%/*}
  [[ $room == "$included" ]] && continue
  reason=""
  if [[ $included == driver ]]; then
    reason="nothing includes driver/"
  elif [[ $below == *" $room "* && $above == *" $included "* ]]; then
    reason="$room/ lies below $included/"
  elif [[ $room == picture && ( $included == output || $included == selection ) ]] ||
       [[ $room == output && $included == selection ]]; then
    reason="$room/ lies below $included/"
  fi
  if [[ -n $reason ]]; then
    echo "forbidden: src/$file:$line includes $included/ ($reason)"
    status=1
  fi
done <<<"$includes"

if [[ $status -eq 0 ]]; then echo "Includes run one way."; fi
exit $status
