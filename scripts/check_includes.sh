#!/usr/bin/env bash
# Lists which folders of src/ include which, from their #include "room/..."
# lines, and fails on an include against the layering:
#   - nothing includes driver/ (it is the top);
#   - selection/ (the key loop) sits on output/, which sits on picture/:
#     picture/ includes neither output/ nor selection/, output/ never
#     includes selection/;
#   - screen/, console/, memory/, sys/ and genesis/ (the bottom) never include
#     picture/, selection/, output/ or driver/;
#   - the system's own headers (POSIX, Win32, SDL) only in sys/, console/
#     and screen/ (the displays' platform files): every other room reaches
#     the system through sys/.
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

# POSIX and Win32 headers, and SDL's: <unistd.h>, <sys/stat.h>, <windows.h>, <SDL.h>...
platform_headers='unistd|fcntl|sys/[A-Za-z0-9_/]+|signal|csignal|termios|poll|dlfcn|langinfo|pthread|spawn|dirent|'\
'sched|semaphore|netinet/[a-z_]+|arpa/[a-z_]+|[Ww]indows|winbase|wincon|winnt|winuser|io|direct|process|'\
'conio|shlobj|knownfolders|SDL2?/[A-Za-z0-9_]+|SDL[A-Za-z0-9_]*'
platform_rooms=" sys console screen "
while IFS=: read -r file line header; do
  [[ -n $file ]] || continue
  room=${file%%/*}
  [[ $platform_rooms == *" $room "* ]] && continue
  echo "forbidden: src/$file:$line includes <$header> (system calls belong in sys/)"
  status=1
done < <(cd "$src" && { grep -rHnoE --include='*.h' --include='*.cpp' \
  "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($platform_headers)(\.h)?>" -- . || true; } |
  sed -E 's|^\./||; s|^([^:]+):([0-9]+):.*<([^>]+)>$|\1:\2:\3|')

if [[ $status -eq 0 ]]; then echo "Includes run one way."; fi
exit $status
