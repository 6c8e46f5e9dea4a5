# Writes the documentation files the install puts beside the program, from the
# sources they stay in step with, in the form Debian's policy asks for:
#   copyright            LICENSE, in Debian's machine-readable copyright format
#   changelog.gz         CHANGELOG.md, in Debian's changelog format
#   cofactor-count.1.gz  the manual page
# The .gz files are made with gzip -9n: no name or time stamp in the header,
# so the same sources give the same bytes.
# Usage: cmake -DSOURCE_DIR=<source tree> -DOUTPUT_DIR=<dir> -DVERSION=<project version>
#              -DMAINTAINER=<"Name <address>"> -P PackageDocs.cmake
cmake_minimum_required(VERSION 3.25)

file(MAKE_DIRECTORY "${OUTPUT_DIR}")

function(gzip_best source target)
  execute_process(COMMAND gzip -9n -c "${source}" OUTPUT_FILE "${target}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

gzip_best("${SOURCE_DIR}/man/cofactor-count.1" "${OUTPUT_DIR}/cofactor-count.1.gz")

# LICENSE is the MIT text: a title, one "Copyright (c) YEARS HOLDER" line,
# then the permission paragraphs, which become the licence's full text.
file(READ "${SOURCE_DIR}/LICENSE" licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n(.*)$")
  message(FATAL_ERROR "LICENSE has no 'Copyright (c)' line")
endif()
set(holder "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" text)
# In a copyright file the text is indented one space and a blank line is " .".
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" text "${text}")
string(REPLACE "\n" "\n " text "${text}")
# Debian calls the MIT licence "Expat", the name its format defines for it.
file(WRITE "${OUTPUT_DIR}/copyright" "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: cofactor-count

Files: *
Copyright: ${holder}
License: Expat
 ${text}
")

# CHANGELOG.md has a "## VERSION (YYYY-MM-DD)", "## VERSION (YYYY-MM-DD HH:MM UTC)"
# or "## VERSION (unreleased)" heading per release. The time is there for
# releases made on the same day: Debian's tools want each entry strictly newer
# than the one below it. A package whose version is a plain upstream one is a
# Debian "native" package, and its changelog.gz must be a Debian changelog,
# which tools such as dpkg-parsechangelog read: each release becomes an entry
# with the Markdown indented under its header, and an unreleased one is
# dated now (or SOURCE_DATE_EPOCH, for reproducible builds).
file(READ "${SOURCE_DIR}/CHANGELOG.md" markdown)
string(FIND "${markdown}" "\n## " start)
if(start EQUAL -1)
  message(FATAL_ERROR "CHANGELOG.md has no '## VERSION (DATE)' heading")
endif()
math(EXPR start "${start} + 1")
string(SUBSTRING "${markdown}" ${start} -1 rest)
set(changelog "")
set(has_version FALSE)
while(rest)
  string(SUBSTRING "${rest}" 3 -1 after_marker)
  string(FIND "${after_marker}" "\n## " next)
  if(next EQUAL -1)
    set(section "${rest}")
    set(rest "")
  else()
    math(EXPR length "${next} + 3")
    string(SUBSTRING "${rest}" 0 ${length} section)
    math(EXPR next "${next} + 4")
    string(SUBSTRING "${rest}" ${next} -1 rest)
  endif()
  if(NOT section MATCHES "^## ([0-9][^ \n]*) \\(([^)\n]+)\\)[ \t]*\n(.*)$")
    string(REGEX MATCH "^[^\n]*" heading "${section}")
    message(FATAL_ERROR "CHANGELOG.md: '${heading}' is not '## VERSION (YYYY-MM-DD)' or '## VERSION (unreleased)'")
  endif()
  set(version "${CMAKE_MATCH_1}")
  set(when "${CMAKE_MATCH_2}")
  string(STRIP "${CMAKE_MATCH_3}" body)
  if(version STREQUAL VERSION)
    set(has_version TRUE)
  endif()
  if(when STREQUAL "unreleased")
    set(distribution UNRELEASED)
    string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  elseif(when MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]( [0-9][0-9]:[0-9][0-9] UTC)?$")
    set(distribution unstable)
    execute_process(COMMAND date -u -R -d "${when}" OUTPUT_VARIABLE date
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  else()
    message(FATAL_ERROR "CHANGELOG.md: ${version}: '${when}' is neither a YYYY-MM-DD [HH:MM UTC] date nor 'unreleased'")
  endif()
  execute_process(COMMAND date -u +%s -d "${date}" OUTPUT_VARIABLE seconds
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(DEFINED newer_seconds AND NOT seconds LESS newer_seconds)
    message(FATAL_ERROR "CHANGELOG.md: ${version} (${when}) is not older than the release above it; "
                        "give both releases a time (YYYY-MM-DD HH:MM UTC)")
  endif()
  set(newer_seconds "${seconds}")
  string(REPLACE "\n" "\n  " body "  ${body}")
  string(REGEX REPLACE "[ \t]+\n" "\n" body "${body}")
  string(APPEND changelog "\
cofactor-count (${version}) ${distribution}; urgency=medium

${body}

 -- ${MAINTAINER}  ${date}

")
endwhile()
if(NOT has_version)
  message(FATAL_ERROR "CHANGELOG.md has no entry for version ${VERSION}")
endif()
string(STRIP "${changelog}" changelog)
file(WRITE "${OUTPUT_DIR}/changelog" "${changelog}\n")
gzip_best("${OUTPUT_DIR}/changelog" "${OUTPUT_DIR}/changelog.gz")
