# Installation and packages: the program and its man page. CPack makes a
# Debian package, or on Windows a ZIP of the program and the README.
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS cofactor-count RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
else()
  install(TARGETS cofactor-count RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES man/cofactor-count.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME cofactor-count)
set(CPACK_PACKAGE_VENDOR "cofactor-count developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "cofactor-count developers <cofactor-count@localhost>")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # Library dependencies (libc6, libstdc++6, ...) as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
