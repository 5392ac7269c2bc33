# The Windows package: `cpack -G ZIP` in the Windows build gives
# veltrin-VERSION-win64.zip, one folder holding the program (libspng and
# zlib linked in), SDL2.dll and SDL2_ttf.dll (FreeType is inside
# SDL2_ttf.dll) with all their licences, the
# README and the guides, the licence and the examples. Unpacked anywhere, it runs: the
# program opens the DLLs from its own folder when a window is wanted.
#
#   veltrin_windows_package(TARGET)   in a project whose version is the package's

function(veltrin_windows_package target)
  set(source ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/..)
  install(TARGETS ${target} RUNTIME DESTINATION .)
  # Windows opens a file by its extension: the licence gets one.
  install(FILES ${source}/LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES ${source}/README.md ${source}/NEWS.md DESTINATION .)
  install(DIRECTORY ${source}/docs DESTINATION . FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
  install(FILES ${source}/examples/logo.bmp ${source}/examples/load_tiles.s DESTINATION examples)

  # The DLLs of scripts/windows/build_sdl.sh, and the licences it gathered
  # beside them: zlib for SDL2 and SDL2_ttf, the FreeType Licence for
  # FreeType (which asks for a credit line in the documentation).
  if(TARGET SDL2::SDL2 AND TARGET SDL2_ttf::SDL2_ttf)
    install(FILES $<TARGET_FILE:SDL2::SDL2> $<TARGET_FILE:SDL2_ttf::SDL2_ttf> DESTINATION .)
    cmake_path(SET sdl_prefix NORMALIZE "${SDL2_DIR}/../../..")
    set(licences ${sdl_prefix}/share/licenses)
    foreach(library SDL2 SDL2_ttf FreeType)
      if(NOT IS_DIRECTORY ${licences}/${library})
        message(FATAL_ERROR "No licence of ${library} in ${licences}: build SDL with scripts/windows/build_sdl.sh")
      endif()
      install(DIRECTORY ${licences}/${library} DESTINATION licenses)
    endforeach()
  else()
    message(WARNING "SDL2 or SDL2_ttf for Windows not found (scripts/windows/build_sdl.sh makes them): "
      "the package will have no window display")
  endif()

  # libspng (BSD 2-clause) and zlib are linked into the program: their
  # licences ship whether or not the window's DLLs do.
  foreach(library libspng zlib)
    set(licence ${VELTRIN_WINDOWS_PREFIX}/share/licenses/${library})
    if(NOT IS_DIRECTORY ${licence})
      message(FATAL_ERROR "No licence of ${library} in ${licence}: build it with scripts/windows/build_sdl.sh")
    endif()
    install(DIRECTORY ${licence} DESTINATION licenses)
  endforeach()

  set(CPACK_GENERATOR ZIP PARENT_SCOPE)
  set(CPACK_PACKAGE_NAME veltrin PARENT_SCOPE)
  set(CPACK_PACKAGE_FILE_NAME veltrin-${PROJECT_VERSION}-win64 PARENT_SCOPE)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON PARENT_SCOPE)
  set(CPACK_STRIP_FILES ON PARENT_SCOPE)
endfunction()
