# The counting rule as a library other C++ programs link, all in the install
# component "development" (the Debian build's libcofactor-count-dev); LIBDIR is
# GNUInstallDirs' (lib/x86_64-linux-gnu under /usr on Debian):
#   LIBDIR/libcofactor-count.a                 static, position-independent
#   include/cofactor-count/divisor_rule.h      the one-value and many-values counts
#   include/cofactor-count/rule_kernels.h      the kernels and the choice of one
#   LIBDIR/cmake/CofactorCount/                find_package(CofactorCount CONFIG)
#   LIBDIR/pkgconfig/cofactor-count.pc         pkg-config --cflags --libs cofactor-count
#   share/doc/libcofactor-count-dev/           copyright and changelog.gz, as Debian asks
# Users include the headers by the project's name, as this tree's own code
# does (#include <cofactor-count/divisor_rule.h>), from the standard include
# directory; every name they declare is in namespace cofactor_count.
# Static: the interface (RuleKernel's layout above all) is not held stable
# across releases the way a shared library's SONAME would promise; a program
# or a shared object that links the rule carries the version it was built
# and tested with.
include(CMakePackageConfigHelpers)

set(library_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/CofactorCount)

install(TARGETS divisor_rule EXPORT CofactorCountTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
# CMake strips no static library; Debian's packages strip them as dh_strip
# does: debugging information, .comment and .note, nothing a linker needs.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND [[${CMAKE_STRIP}]] --strip-debug --remove-section=.comment --remove-section=.note
                            --enable-deterministic-archives
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:divisor_rule>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT development)

# The rule needs nothing but the C++ standard library, so the exported
# targets are the whole package configuration.
install(EXPORT CofactorCountTargets NAMESPACE CofactorCount:: FILE CofactorCountConfig.cmake
  DESTINATION ${library_cmake_dir} COMPONENT development)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/CofactorCountConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/CofactorCountConfigVersion.cmake
  DESTINATION ${library_cmake_dir} COMPONENT development)

# The pkg-config file finds the prefix from where it lies (${pcfiledir}), so
# that an installed tree copied or moved elsewhere still names its own files,
# as the CMake package does. The C++ runtime the library needs is the one the
# C++ compiler links anyway, hence no Libs.private; C++20 is the user's to ask
# for, since a -std in Cflags would undo a newer one given before it.
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    message(FATAL_ERROR "The pkg-config file is relocatable: CMAKE_INSTALL_${kind} must be relative to the prefix")
  endif()
endforeach()
file(RELATIVE_PATH pc_prefix_from_pcfiledir "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" pc_prefix_from_pcfiledir "${pc_prefix_from_pcfiledir}")
set(pc_prefix "\${pcfiledir}/${pc_prefix_from_pcfiledir}")
set(pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
set(pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/cofactor-count.pc.in ${PROJECT_BINARY_DIR}/cofactor-count.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cofactor-count.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

# Debian wants every package's own copyright and changelog; they are the
# program's (Packaging.cmake writes them).
install(FILES ${package_docs}/copyright ${package_docs}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libcofactor-count-dev COMPONENT development)
