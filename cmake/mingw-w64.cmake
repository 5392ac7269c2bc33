# Cross-building for 64-bit Windows with Debian's mingw-w64 (g++ 12, posix
# threads: std::thread and std::mutex need them). Used by the `windows` preset,
# by scripts/windows/build_sdl.sh for SDL2 and SDL2_ttf, and by the probes.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELTRIN_MINGW_TRIPLE x86_64-w64-mingw32)
# The -posix compilers name the thread model; the plain names follow
# update-alternatives, which may point at the win32 model.
set(CMAKE_C_COMPILER ${VELTRIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELTRIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELTRIN_MINGW_TRIPLE}-windres)

# Headers and libraries from the Windows root only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VELTRIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# add_test() and gtest_discover_tests() run the Windows programs under wine
# (a private prefix in the build folder, a deadline, the exit status passed on).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine_run.sh)
