#!/usr/bin/env bash
# Builds the Windows probes and runs each under wine: files and locks,
# GoogleTest through CTest, a piped standard input, the console in tmux, the
# window in Xvfb. One "ok", "FAIL" or "skip" line per proof, then a count.
#
#   scripts/windows/probes/run.sh [--build DIR] [--display N] [--tmux SOCKET]
#
# DIR (default build-windows) holds sdl/ (scripts/windows/build_sdl.sh),
# probes/ and the wine prefix wine/. Without --display the window gets an
# X server on a free display number; without --tmux a socket of its own.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
build=$repo/build-windows display="" socket=veltrin-probes-$$
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    --tmux) socket=$2; shift 2 ;;
    *) echo "usage: run.sh [--build DIR] [--display N] [--tmux SOCKET]" >&2; exit 2 ;;
  esac
done
mkdir -p "$build"
build=$(cd "$build" && pwd)
wine_run=$repo/scripts/windows/wine_run.sh
export WINEPREFIX=$build/wine
probes=$build/probes
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  tmux -L "$socket" kill-server 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

passed=0 failed=0 skipped=0
ok() { echo "ok $*"; passed=$((passed + 1)); }
not_ok() { echo "FAIL $*"; failed=$((failed + 1)); }
skip() { echo "skip $*"; skipped=$((skipped + 1)); }
check() {  # name, then a command that must succeed
  local name=$1
  shift
  if "$@"; then ok "$name"; else not_ok "$name"; fi
}
# Polls a command every 0.1 s for up to $1 seconds.
wait_for() {
  local tenths=$(($1 * 10)) i
  shift
  for ((i = 0; i < tenths; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}

"$repo/scripts/windows/build_sdl.sh" "$build/sdl" || exit 1
{ cmake -S "$here" -B "$probes" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DSDL2_DIR="$build/sdl/prefix/lib/cmake/SDL2" -DSDL2_ttf_DIR="$build/sdl/prefix/lib/cmake/SDL2_ttf" &&
  cmake --build "$probes"; } >"$work/build.log" 2>&1 || { cat "$work/build.log"; echo "the probes did not build"; exit 1; }

# Only Windows' own DLLs at start (SDL's are opened by the window probe).
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort | paste -sd' '; }
for exe in files_probe console_probe window_probe gtest_probe; do
  found=$(imports "$probes/$exe.exe")
  if grep -q -E 'lib(stdc\+\+|gcc|winpthread)|sdl' <<<"$found"; then not_ok "imports.$exe: $found"; else ok "imports.$exe: $found"; fi
done

# GoogleTest's tests, listed by gtest_discover_tests under wine and run by CTest.
if ctest --test-dir "$probes" --output-on-failure >"$work/ctest.log" 2>&1; then
  ok "ctest: $(grep -E 'tests passed' "$work/ctest.log")"
else
  cat "$work/ctest.log"
  not_ok "ctest"
fi
"$wine_run" "$probes/files_probe.exe" "$work/files" >"$work/files.log" 2>&1
sed -n 's/^\(ok\|FAIL\) /  files: \1 /p' "$work/files.log"
check "files: every file check" grep -qx '0 failed' "$work/files.log"

# Piped standard input in binary mode keeps every byte; text mode does not.
bytes=$(printf ' \r\033\032\000z\n\r\n' | "$wine_run" "$probes/console_probe.exe" pipe)
check "pipe.binary: ' \\r ESC ^Z NUL z \\n \\r\\n' arrive as $bytes" [ "$bytes" = "20 0d 1b 1a 00 7a 0a 0d 0a " ]
bytes=$(printf ' \r\033\032z\r\n' | "$wine_run" "$probes/console_probe.exe" pipe-text)
check "pipe.text_mode_stops_at_ctrl_z: $bytes" [ "$bytes" = "20 0d 1b " ]

# The console in tmux: VT output, keys as PC scan codes, Ctrl+C, and what
# wine does not give (mouse, resize).
if ! command -v tmux >/dev/null; then
  skip "console: tmux is missing (Debian: tmux)"
else
  log=$work/console.log
  tmux -L "$socket" -f /dev/null new-session -d -s probe -x 100 -y 30 \
    "TERM=xterm-256color '$wine_run' --timeout 60 '$probes/console_probe.exe' screen '$log'; echo EXIT=\$?; sleep 60"
  pane() { tmux -L "$socket" capture-pane -p "$@" -t probe; }
  ready() { pane | grep -q PROBE-READY; }
  if ! wait_for 60 ready; then
    not_ok "console: the probe did not start; the pane shows: $(pane)"
  else
    check "console.alternate_screen" [ "$(tmux -L "$socket" display -p -t probe '#{alternate_on}')" = 1 ]
    check "console.utf8_and_24_bit_colour through WriteFile" \
      grep -qF $'W:\e[38;2;255;0;0m\e[48;2;0;0;255m▀▀\e[39m\e[49m:W' <<<"$(pane -e)"
    check "console.c_runtime_mangles: fwrite loses the ESC and the ▀" \
      bash -c '! grep -qF "▀" <<<"$1" && grep -q "^F:\[38" <<<"$1"' _ "$(pane | grep '^F:')"
    check "console.size: $(grep -m1 '^size' "$log")" grep -q '^size buffer 100x30, window 100x30' "$log"
    send() { tmux -L "$socket" send-keys -t probe "$@"; sleep 0.3; }
    for key in Up Left Right Down F1 Enter r S-Right C-Right; do send "$key"; done
    send -H 1b 5b 3c 30 3b 31 30 3b 35 4d  # an SGR mouse press, as a terminal sends it
    tmux -L "$socket" resize-window -t probe -x 120 -y 40
    sleep 0.5
    send a
    send C-c
    send Escape
    wait_for 10 grep -q '^end' "$log"
    key_scan() { grep -q "^key down vk $1 scan $2 char $3 control $4 " "$log"; }
    check "console.keys.up_72" key_scan 38 72 0 0
    check "console.keys.left_75" key_scan 37 75 0 0
    check "console.keys.right_77" key_scan 39 77 0 0
    check "console.keys.down_80" key_scan 40 80 0 0
    check "console.keys.f1_59" key_scan 112 59 0 0
    check "console.keys.enter_13" key_scan 13 28 13 0
    check "console.keys.r" key_scan 82 19 114 0
    check "console.keys.shift_right" key_scan 39 77 0 0x10
    check "console.keys.ctrl_right" key_scan 39 77 0 0x8
    check "console.keys.esc (scan 1, char 0 under wine)" key_scan 27 1 0 0
    check "console.ctrl_c: the control handler, once" [ "$(grep -c '^control 0' "$log")" = 1 ]
    check "console.no_mouse_events: wine turns the report into keys" bash -c '! grep -q "^mouse" "$1" && grep -q "^key down vk 219 scan 26 char 91 control 0x2 " "$1"' _ "$log"
    check "console.no_resize_events: $(grep '^key down vk 65 ' "$log" | sed 's/.*, size //')" \
      bash -c '! grep -q "^resize" "$1" && grep -q "^key down vk 65 .*size buffer 100x30" "$1"' _ "$log"
    exited() { pane | grep -q '^EXIT=0'; }
    check "console.exit_status" wait_for 5 exited
  fi
fi

# The window: SDL2 and SDL2_ttf by LoadLibrary, the windows video driver,
# a font from the fonts folder or the font list, and a key through X.
missing=""
for tool in Xvfb xdotool import convert; do command -v "$tool" >/dev/null || missing+=" $tool"; done
if [ -n "$missing" ]; then
  skip "window:$missing missing (Debian: xvfb, xdotool, imagemagick)"
else
  # Xvfb writes the display's number once it takes connections.
  Xvfb ${display:+":$display"} -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display.number" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for 10 test -s "$work/display.number"
  export DISPLAY=:$(head -n1 "$work/display.number")
  out=$work/window.out
  "$wine_run" --timeout 60 "$probes/window_probe.exe" 30 >"$out" 2>&1 &
  window_run=$!
  if ! wait_for 30 grep -q -e '^window shown' -e '^FAIL' "$out" || ! grep -q '^window shown' "$out"; then
    not_ok "window: $(cat "$out" "$work/xvfb.log")"
  else
    sed -n 's/^\(ok\|FAIL\) /  window: \1 /p; s/^fonts folder /  window: fonts folder /p' "$out"
    check "window.font" grep -q '^ok font' "$out"
    check "window.text" grep -q '^ok text rendered' "$out"
    wid=$(timeout 10 xdotool search --sync --onlyvisible --name 'veltrin window probe' 2>/dev/null | head -n1)
    import -window "${wid:-root}" "$work/window.png" 2>/dev/null
    yellow=$(convert "$work/window.png" -fuzz 10% -fill black +opaque '#ffff00' -fill white -opaque '#ffff00' \
      -format '%[fx:int(mean*w*h)]' info: 2>/dev/null)
    check "window.text_on_screen: $yellow yellow pixels" [ "${yellow:-0}" -gt 100 ]
    [ -n "${KEEP_SCREENSHOT:-}" ] && cp "$work/window.png" "$KEEP_SCREENSHOT"
    xdotool windowfocus --sync "$wid" 2>/dev/null
    xdotool key --window "$wid" Right 2>/dev/null
    wait_for 10 grep -q '^key up' "$out"
    check "window.key: $(grep -m1 '^key down' "$out")" grep -q '^key down Right' "$out"
  fi
  wait "$window_run" 2>/dev/null
fi

echo "$passed passed, $failed failed, $skipped skipped"
((failed == 0))
