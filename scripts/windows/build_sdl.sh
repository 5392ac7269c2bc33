#!/usr/bin/env bash
# The Windows build's libraries, cross-built with mingw-w64 from Debian
# bookworm's source packages: SDL2 and SDL2_ttf (FreeType built into
# SDL2_ttf.dll) for the window, and libspng with zlib, static, linked into
# veltrin.exe to read PNG pictures.
#
#   scripts/windows/build_sdl.sh [DIR]      (default: build-windows/sdl)
#
# DIR/prefix then holds bin/SDL2.dll, bin/SDL2_ttf.dll, lib/libspng_static.a,
# lib/libzlibstatic.a, the headers, the CMake package files the `windows`
# preset points at, and share/licenses/ with each library's licence. A second run with the same versions and the same build
# files does nothing. Needs, from Debian: apt, debian-archive-keyring,
# dpkg-dev, xz-utils, cmake, ninja-build, gcc-mingw-w64-x86-64-posix,
# binutils-mingw-w64-x86-64; and apt's package lists (apt-get update) naming
# the machine's bookworm mirror.
set -euo pipefail

# The source packages, pinned: the DLLs shipped are these and no others.
sdl_version=2.26.5+dfsg-1
ttf_version=2.20.1+dfsg-2
freetype_version=2.12.1+dfsg-5+deb12u4
spng_version=0.7.3-3
zlib_version=1:1.2.13.dfsg-1+deb12u1
suite=bookworm

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
toolchain=$repo/cmake/mingw-w64.cmake
dir=${1:-$repo/build-windows/sdl}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
prefix=$dir/prefix
log=$dir/build.log

fail() { echo "build_sdl.sh: $*" >&2; exit 1; }

needed=(apt-get:apt apt-cache:apt dpkg-source:dpkg-dev xz:xz-utils cmake:cmake ninja:ninja-build
  x86_64-w64-mingw32-gcc-posix:gcc-mingw-w64-x86-64-posix x86_64-w64-mingw32-objdump:binutils-mingw-w64-x86-64)
missing=()
for pair in "${needed[@]}"; do
  command -v "${pair%%:*}" >/dev/null || missing+=("${pair#*:}")
done
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[ -r "$keyring" ] || missing+=(debian-archive-keyring)
((${#missing[@]} == 0)) || fail "missing tools; install them with: apt-get install ${missing[*]}"

# What the result depends on: the versions and every file that shapes the build.
stamp_text="SDL2 $sdl_version, SDL2_ttf $ttf_version, FreeType $freetype_version, libspng $spng_version, zlib $zlib_version
$(sha256sum "$0" "$toolchain" | cut -d' ' -f1)"
if [ -f "$prefix/.built" ] && [ "$(cat "$prefix/.built")" = "$stamp_text" ]; then
  echo "SDL2, SDL2_ttf, libspng and zlib for Windows are up to date in $prefix"
  exit 0
fi

# A private apt: its own source list, package lists and cache under DIR, so
# the machine's apt configuration and state stay as they are. The deb-src
# lines take the mirrors the machine's own bookworm lines use.
apt_dir=$dir/apt
rm -rf "$apt_dir"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
apt-get indextargets --format '$(REPO_URI) $(CODENAME)' 'Created-By: Packages' 'Origin: Debian' 'Component: main' |
  awk -v suite="$suite" '$2 == suite || index($2, suite "-") == 1' | sort -u |
  while read -r uri codename; do
    echo "deb-src [signed-by=$keyring] $uri $codename main"
  done >"$apt_dir/sources.list"
[ -s "$apt_dir/sources.list" ] ||
  fail "apt names no Debian $suite mirror (no package lists yet? run apt-get update first)"
apt_options=(-q -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
# apt drops to the user _apt to download, who may not enter DIR (a clone in a
# mode-700 folder); the private folders need no such guard.
[ "$(id -u)" -ne 0 ] || apt_options+=(-o APT::Sandbox::User=root)

started=$SECONDS
echo "Fetching Debian's source packages of SDL2, SDL2_ttf, FreeType, libspng and zlib (log: $log)"
: >"$log"
apt-get "${apt_options[@]}" update </dev/null >>"$log" 2>&1 || fail "apt-get update of the source lists failed; see $log"
sources=$dir/sources
rm -rf "$sources"
mkdir -p "$sources"
for wanted in libsdl2=$sdl_version libsdl2-ttf=$ttf_version freetype=$freetype_version libspng=$spng_version \
  zlib=$zlib_version; do
  name=${wanted%%=*}
  version=${wanted#*=}
  found=$(apt-cache "${apt_options[@]}" showsrc "$name" 2>/dev/null | sed -n 's/^Version: //p' | sort -u | paste -sd' ')
  [[ " $found " == *" $version "* ]] ||
    fail "the mirror has no source package $name $version (it has: ${found:-none}); update the version in $0"
  # apt checks the files against the signed index; dpkg-source checks them
  # against the .dsc again and applies Debian's patches.
  (cd "$sources" && apt-get "${apt_options[@]}" source --download-only "$wanted" </dev/null >>"$log" 2>&1) ||
    fail "apt-get source $wanted failed; see $log"
  (cd "$sources" && dpkg-source --require-strong-checksums -x "${name}_${version#*:}.dsc" "$name" >>"$log" 2>&1) ||
    fail "dpkg-source could not unpack $name $version; see $log"
done
echo "  fetched and unpacked in $((SECONDS - started)) s"

rm -rf "$prefix" "$dir/build"
# The DLLs import only Windows' own: libgcc linked in, as in the program.
cmake_common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_SHARED_LINKER_FLAGS=-static-libgcc -Wno-dev)
build() {
  local name=$1 source=$2
  shift 2
  echo "Building $name"
  local step_started=$SECONDS
  { cmake -S "$source" -B "$dir/build/$name" "${cmake_common[@]}" "$@" &&
    cmake --build "$dir/build/$name" &&
    cmake --install "$dir/build/$name" --strip; } </dev/null >>"$log" 2>&1 || fail "building $name failed; see $log"
  echo "  built in $((SECONDS - step_started)) s"
}

build SDL2 "$sources/libsdl2" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
  -DSDL2_DISABLE_UNINSTALL=ON

# SDL2_ttf builds a FreeType it finds in external/freetype into its DLL with
# zlib, bzip2, PNG, Brotli and HarfBuzz off (none is needed for TrueType
# outlines); Debian's source leaves that folder out, so Debian's FreeType
# goes there.
mkdir -p "$sources/libsdl2-ttf/external"
ln -sfn "$sources/freetype" "$sources/libsdl2-ttf/external/freetype"
build SDL2_ttf "$sources/libsdl2-ttf" -DSDL2TTF_VENDORED=ON -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF \
  -DSDL2_DIR="$prefix/lib/cmake/SDL2"

# zlib, then libspng on it: veltrin.exe links both static libraries, so no
# DLL of theirs ships. libspng's own build makes its static library only
# beside the shared one.
# Debian's zlib source leaves out win32/, whose resource file only the DLL
# needs: the static library alone is built, and installed by hand.
echo "Building zlib"
step_started=$SECONDS
{ cmake -S "$sources/zlib" -B "$dir/build/zlib" "${cmake_common[@]}" &&
  cmake --build "$dir/build/zlib" --target zlibstatic; } </dev/null >>"$log" 2>&1 || fail "building zlib failed; see $log"
mkdir -p "$prefix/lib" "$prefix/include"
cp "$dir/build/zlib/libzlibstatic.a" "$prefix/lib/"
cp "$sources/zlib/zlib.h" "$dir/build/zlib/zconf.h" "$prefix/include/"
echo "  built in $((SECONDS - step_started)) s"
build libspng "$sources/libspng" -DSPNG_SHARED=ON -DSPNG_STATIC=ON -DBUILD_EXAMPLES=OFF \
  -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libzlibstatic.a"
for library in "$prefix/lib/libspng_static.a" "$prefix/lib/libzlibstatic.a" "$prefix/include/spng.h"; do
  [ -f "$library" ] || fail "the build made no $library"
done

# The licences beside the DLLs in the package: SDL2 and SDL2_ttf are under
# the zlib licence, FreeType under the FreeType Licence or the GPL v2 (the
# package takes the FTL), with Debian's copyright files for what Debian changed.
licences=$prefix/share/licenses
mkdir -p "$licences/SDL2" "$licences/SDL2_ttf" "$licences/FreeType" "$licences/libspng" "$licences/zlib"
cp "$sources/libsdl2/LICENSE.txt" "$licences/SDL2/LICENSE.txt"
cp "$sources/libsdl2/debian/copyright" "$licences/SDL2/debian-copyright.txt"
cp "$sources/libsdl2-ttf/LICENSE.txt" "$licences/SDL2_ttf/LICENSE.txt"
cp "$sources/libsdl2-ttf/debian/copyright" "$licences/SDL2_ttf/debian-copyright.txt"
cp "$sources/freetype/LICENSE.TXT" "$sources/freetype/docs/FTL.TXT" "$sources/freetype/docs/GPLv2.TXT" "$licences/FreeType/"
cp "$sources/freetype/debian/copyright" "$licences/FreeType/debian-copyright.txt"
# libspng is under the BSD 2-clause licence, zlib under the zlib licence.
cp "$sources/libspng/LICENSE" "$licences/libspng/LICENSE.txt"
cp "$sources/libspng/debian/copyright" "$licences/libspng/debian-copyright.txt"
sed -n '/Copyright notice:/,$p' "$sources/zlib/README" >"$licences/zlib/LICENSE.txt"
cp "$sources/zlib/debian/copyright" "$licences/zlib/debian-copyright.txt"

# The DLLs must start on a bare Windows: they may import only its own DLLs.
for dll in "$prefix/bin/SDL2.dll" "$prefix/bin/SDL2_ttf.dll"; do
  [ -f "$dll" ] || fail "the build made no $dll"
  foreign=$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^\tDLL Name: //p' |
    grep -v -i -x -E '(kernel32|user32|gdi32|winmm|imm32|ole32|oleaut32|version|advapi32|setupapi|shell32|msvcrt|SDL2)\.dll' || true)
  [ -z "$foreign" ] || fail "$dll imports DLLs that Windows lacks: $foreign"
done

printf '%s\n' "$stamp_text" >"$prefix/.built"
echo "SDL2 $sdl_version, SDL2_ttf $ttf_version (FreeType $freetype_version), libspng $spng_version and zlib" \
  "$zlib_version for Windows in $prefix, $((SECONDS - started)) s"
