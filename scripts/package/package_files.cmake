# Makes the installed manual page, copyright file and changelog from their sources.
#   cmake -DSOURCE_DIR=... -DOUT_DIR=... -DSETTINGS=FILE -P package_files.cmake
# SETTINGS sets VERSION (the project's), CONTACT (the package's maintainer)
# and GZIP. Writes OUT_DIR/veltrin.1.gz (docs/veltrin.1 with its @VERSION@ and
# @DATE@ filled in), OUT_DIR/copyright (LICENSE in Debian's machine-readable
# format) and OUT_DIR/changelog.gz (NEWS.md as a Debian changelog). Debian
# wants both .gz files made by `gzip -9n`: best compression, no name or time.
cmake_minimum_required(VERSION 3.25)
include(${SETTINGS})

function(fail message)
  message(FATAL_ERROR "package files: ${message}")
endfunction()

function(gzip_file file)
  file(REMOVE ${file}.gz)
  execute_process(COMMAND ${GZIP} -9n ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("${GZIP} -9n ${file} failed: ${status}")
  endif()
endfunction()

# "Wed, 23 Dec 2026 00:00:00 +0000" for 2026-12-23, as a changelog's trailer has it.
function(rfc2822_date iso out)
  if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    fail("'${iso}' is no YYYY-MM-DD date")
  endif()
  set(day_text ${CMAKE_MATCH_3})
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  # Sakamoto's weekday: 0 is Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  list(GET months ${index} month_name)
  set(${out} "${weekday_name}, ${day_text} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# NEWS.md: "## VERSION (YYYY-MM-DD)" headings, each over "- " items whose
# further lines are indented by two spaces. Newest first.
file(STRINGS ${SOURCE_DIR}/NEWS.md news_lines)
set(changelog "")
set(entry_version "")
set(newest_version "")
set(newest_date "")
macro(close_entry)
  if(entry_version)
    string(APPEND changelog "\n -- ${CONTACT}  ${entry_date}\n")
  endif()
endmacro()
foreach(line IN LISTS news_lines)
  if(line MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)$")
    set(version ${CMAKE_MATCH_1})
    set(iso ${CMAKE_MATCH_2})
    close_entry()
    if(entry_version)
      string(APPEND changelog "\n")
    else()
      set(newest_version ${version})
      set(newest_date ${iso})
    endif()
    set(entry_version ${version})
    rfc2822_date(${iso} entry_date)
    string(APPEND changelog "veltrin (${version}) unstable; urgency=medium\n\n")
  elseif(line MATCHES "^## ")
    fail("NEWS.md: '${line}' is not '## VERSION (YYYY-MM-DD)'")
  elseif(entry_version AND line MATCHES "^- (.*)$")
    string(APPEND changelog "  * ${CMAKE_MATCH_1}\n")
  elseif(entry_version AND line MATCHES "^  (.*)$")
    string(APPEND changelog "    ${CMAKE_MATCH_1}\n")
  elseif(entry_version AND NOT line STREQUAL "")
    fail("NEWS.md: '${line}' under ${entry_version} is neither an item nor its continuation")
  endif()
endforeach()
close_entry()
if(NOT newest_version STREQUAL VERSION)
  fail("the newest version in NEWS.md is '${newest_version}', the project's is ${VERSION}: add its notes")
endif()
file(WRITE ${OUT_DIR}/changelog "${changelog}")
gzip_file(${OUT_DIR}/changelog)

# The manual page carries the version and the date of its release.
file(READ ${SOURCE_DIR}/docs/veltrin.1 page)
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@DATE@" "${newest_date}" page "${page}")
file(WRITE ${OUT_DIR}/veltrin.1 "${page}")
gzip_file(${OUT_DIR}/veltrin.1)

# LICENSE: a title line, the copyright line, then the licence's text.
file(READ ${SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  fail("LICENSE does not start with 'MIT License' and a 'Copyright (c)' line")
endif()
set(holders "${CMAKE_MATCH_1}")
# A DEP-5 licence text: every line indented by a space, an empty one as " .".
string(REPLACE "\n" "\n " text " ${CMAKE_MATCH_2}")
string(REPLACE "\n \n" "\n .\n" text "${text}")
file(WRITE ${OUT_DIR}/copyright "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: veltrin

Files: *
Copyright: ${holders}
License: Expat
${text}
")
