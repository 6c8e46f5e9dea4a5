# Installation and packages. Two install components:
#   program      the program, its manual page, licence, changelog and bash
#                completion
#   development  the counting rule as a library other programs link
#                (LibraryInstall.cmake)
# CPack makes a Debian package of each (cofactor-count and
# libcofactor-count-dev), or on Windows a ZIP of the program, the manual as
# text, the README, the licence and the changelog.
include(GNUInstallDirs)

# No real person maintains the package, and the project has no domain or
# home page of its own: a reserved example domain, and no Homepage field.
set(package_maintainer "The cofactor-count developers <cofactor-count@example.org>")

# ---- The program ------------------------------------------------------------
# What is installed without naming a component belongs to the program.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)

if(WIN32)
  install(TARGETS cofactor-count RUNTIME DESTINATION .)
  install(FILES README.md LICENSE CHANGELOG.md DESTINATION .)
  # The manual page as plain text, which --help names: Windows has no man.
  find_program(COFACTOR_GROFF groff)
  if(COFACTOR_GROFF)
    set(manual_text ${PROJECT_BINARY_DIR}/cofactor-count.txt)
    add_custom_command(OUTPUT ${manual_text}
      COMMAND ${COFACTOR_GROFF} -man -Tutf8 -P-cbou ${PROJECT_SOURCE_DIR}/man/cofactor-count.1 > ${manual_text}
      DEPENDS ${PROJECT_SOURCE_DIR}/man/cofactor-count.1
      COMMENT "Rendering the manual page as plain text")
    add_custom_target(manual_text ALL DEPENDS ${manual_text})
    install(FILES ${manual_text} DESTINATION .)
  else()
    message(WARNING "groff not found (Debian: groff-base): the Windows ZIP will hold no manual")
  endif()
else()
  install(TARGETS cofactor-count RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Debian's packages strip the compiler's .comment and .note sections too
  # (as dh_strip does); CMake's strip, which CPack runs, keeps them.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND [[${CMAKE_STRIP}]] --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:cofactor-count>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")

  # The manual page, licence and changelog as Debian installs them (see
  # PackageDocs.cmake); cmake --install puts the same files as the package.
  set(package_docs ${PROJECT_BINARY_DIR}/package-docs)
  set(package_doc_files ${package_docs}/cofactor-count.1.gz ${package_docs}/copyright ${package_docs}/changelog.gz)
  add_custom_command(OUTPUT ${package_doc_files}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT_DIR=${package_docs}
            -DVERSION=${PROJECT_VERSION} -DMAINTAINER=${package_maintainer}
            -P ${PROJECT_SOURCE_DIR}/cmake/PackageDocs.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/PackageDocs.cmake ${PROJECT_SOURCE_DIR}/LICENSE
            ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/man/cofactor-count.1
    COMMENT "Writing the manual page, copyright and changelog as installed"
    VERBATIM)
  add_custom_target(package_docs ALL DEPENDS ${package_doc_files})
  install(FILES ${package_docs}/cofactor-count.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${package_docs}/copyright ${package_docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Where bash-completion loads a command's completion from when first needed.
  install(FILES ${PROJECT_SOURCE_DIR}/completions/cofactor-count.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME cofactor-count)
endif()

# ---- The library ------------------------------------------------------------
if(NOT WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/LibraryInstall.cmake)
endif()

# ---- The packages -----------------------------------------------------------
set(CPACK_PACKAGE_NAME cofactor-count)
set(CPACK_PACKAGE_VENDOR "The cofactor-count developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The package's extended description: what the program does and for whom.
set(CPACK_PACKAGE_DESCRIPTION "\
cofactor-count is a batch filter. It reads a case count and then that many
signed 64-bit integers from standard input, and for each value writes one
line: how many of the numbers 1 to 1999 divide it and leave a cofactor
greater than 10^15, plus one when the value is exactly 10^15.

It reads its input exactly as the C library's scanf reads %lld, malformed
input included, and answers millions of values a second, with the fastest
rule kernel the CPU runs chosen at start-up (SSE4.1, AVX2, AVX-512 or
AVX-512 VNNI on x86-64; NEON on 64-bit Arm; a portable one anywhere). It is
meant for scripts and pipelines that need these counts for large batches of
values.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${package_maintainer}")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL program development)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

  set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME cofactor-count)
  set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
  # Library dependencies (libc6, libstdc++6, ...) as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)

  # A static library, headers and build files: nothing that runs, so no
  # dependencies, and nothing of the program's. Built from the same source
  # as the program's package, and said to be.
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libcofactor-count-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SOURCE cofactor-count)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "\
The counting rule of cofactor-count as a static C++20 library, for programs
and shared objects that answer values themselves: how many of the numbers 1
to 1999 divide a value and leave a cofactor greater than 10^15, for one value
or for many at once, with the rule kernel for the CPU chosen as the program
chooses it, or named.

This package holds the library, its headers, and the files that CMake's
find_package(CofactorCount) and pkg-config's cofactor-count module read.")
endif()

include(CPack)
