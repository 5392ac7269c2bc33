#!/usr/bin/env bash
# Makes the Windows ZIP and tries it as a user would: what it holds, that
# the program imports only Windows' own DLLs, and a run under wine from a
# folder whose path has spaces.
#
#   scripts/windows/check_package.sh [--stub] [--linux VELTRIN] [BUILD]
#
# BUILD (default build-windows) is the Windows build; the package is made
# there with `cpack -G ZIP`, and its veltrin.exe converts the example. With
# --linux, the Linux program converts it too (in a UTF-8 locale, as Windows'
# text is) and standard output, status and NAME.s must be the same bytes. --stub packs scripts/windows/package_stub
# (a stand-in that opens the DLLs) instead, for as long as veltrin.exe does
# not build.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
stub="" linux="" build=$repo/build-windows
while (($#)); do
  case $1 in
    --stub) stub=1; shift ;;
    --linux) linux=$(realpath "$2"); shift 2 ;;
    -*) echo "usage: check_package.sh [--stub] [--linux VELTRIN] [BUILD]" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" && pwd)
wine_run=$here/wine_run.sh
fail() { echo "check_package.sh: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^project(veltrin VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
name=veltrin-$version-win64
if [ -n "$stub" ]; then
  packed=$build/package-stub
  cmake -S "$here/package_stub" -B "$packed" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DSDL2_DIR="$build/sdl/prefix/lib/cmake/SDL2" \
    -DSDL2_ttf_DIR="$build/sdl/prefix/lib/cmake/SDL2_ttf" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "the stub did not configure"; }
  cmake --build "$packed" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the stub did not build"; }
else
  packed=$build
fi
rm -f "$packed/$name.zip"
(cd "$packed" && cpack -G ZIP) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack -G ZIP failed"; }
zip=$packed/$name.zip
[ -f "$zip" ] || fail "cpack made no $name.zip: $(ls "$packed"/*.zip 2>/dev/null)"

listing=$(unzip -Z1 "$zip")
for entry in veltrin.exe SDL2.dll SDL2_ttf.dll LICENSE.txt README.md NEWS.md docs/windows.md examples/logo.bmp examples/load_tiles.s \
  licenses/SDL2/LICENSE.txt licenses/SDL2_ttf/LICENSE.txt licenses/FreeType/FTL.TXT; do
  grep -qx "$name/$entry" <<<"$listing" || fail "$name.zip lacks $name/$entry; it holds:"$'\n'"$listing"
done
echo "$name.zip: $(wc -l <<<"$listing") entries, $(du -k "$zip" | cut -f1) KiB"

# Unpacked where a Windows user might put it.
folder="$work/Program Files/veltrin $version test"
mkdir -p "$folder"
unzip -q "$zip" -d "$folder"
folder=$folder/$name
imports=$(x86_64-w64-mingw32-objdump -p "$folder/veltrin.exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort | paste -sd' ')
if grep -q -E 'lib(stdc\+\+|gcc|winpthread)|sdl' <<<"$imports"; then fail "veltrin.exe imports DLLs Windows lacks: $imports"; fi
echo "veltrin.exe imports: $imports"

if [ -n "$stub" ]; then
  # From another folder: the DLLs must be found beside the program, not in the current folder.
  said=$(cd "$work" && "$wine_run" "$folder/veltrin.exe") || fail "the stub did not run from '$folder': $said"
  echo "the stub in '$folder' opened $said"
  exit 0
fi

# The example converted from the unpacked folder, as in the README's first steps.
keys=$' rr\r\033'
(cd "$folder/examples" && printf '%s' "$keys" | "$wine_run" ../veltrin.exe -s logo.bmp >"$work/windows.out") ||
  fail "veltrin.exe -s logo.bmp failed in '$folder/examples'"
grep -qx '_logo0_HSize:.*\$3' "$folder/examples/logo.s" || fail "veltrin.exe did not convert the example"
if [ -n "$linux" ]; then
  mkdir "$work/linux"
  cp "$repo/examples/logo.bmp" "$work/linux/"
  (cd "$work/linux" && printf '%s' "$keys" | LC_ALL=C.UTF-8 "$linux" -s logo.bmp >"$work/linux.out") || fail "the Linux program failed"
  cmp "$work/linux/logo.s" "$folder/examples/logo.s" || fail "logo.s differs between Linux and Windows"
  cmp "$work/linux.out" "$work/windows.out" || fail "standard output differs between Linux and Windows"
fi
echo "veltrin.exe in '$folder' converted the example${linux:+, byte for byte as on Linux}"
