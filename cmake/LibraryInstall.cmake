# The counting rule as a library other C++ programs link, all in the install
# component "development" (the Debian build's libcofactor-count-dev); LIBDIR is
# GNUInstallDirs' (lib/x86_64-linux-gnu under /usr on Debian):
#   LIBDIR/libcofactor-count.a                 static, position-independent
#   include/cofactor-count/rule/divisor_rule.h the one-value and many-values counts
#   include/cofactor-count/rule/rule_kernels.h the kernels and the choice of one
#   LIBDIR/cmake/CofactorCount/                find_package(CofactorCount CONFIG)
#   LIBDIR/pkgconfig/cofactor-count.pc         pkg-config --cflags --libs cofactor-count
#   share/doc/libcofactor-count-dev/           copyright and changelog.gz, as Debian asks
# The headers sit under their own directory, which is the one users add, so
# that they write #include "rule/divisor_rule.h" as this tree's own code does
# while no directory as general as "rule" lands in /usr/include itself.
# Static: the interface (RuleKernel's layout above all) is not held stable
# across releases the way a shared library's SONAME would promise; a program
# or a shared object that links the rule carries the version it was built
# and tested with.
include(CMakePackageConfigHelpers)

set(library_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/cofactor-count)
set(library_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/CofactorCount)

install(TARGETS divisor_rule EXPORT CofactorCountTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  FILE_SET HEADERS DESTINATION ${library_include_dir} COMPONENT development)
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

# The pkg-config file names the prefix the files are installed under, which
# cmake --install --prefix and CPack choose only at install time: it is
# written then. The C++ runtime the library needs is the one the C++
# compiler links anyway, hence no Libs.private; C++20 is the user's to ask
# for, since a -std in Cflags would undo a newer one given before it.
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(pc_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(pc_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
set(pc_INCLUDEDIR "${pc_INCLUDEDIR}/cofactor-count")
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(pc_libdir [[${pc_LIBDIR}]])
  set(pc_includedir [[${pc_INCLUDEDIR}]])
  set(PROJECT_VERSION [[${PROJECT_VERSION}]])
  configure_file([[${PROJECT_SOURCE_DIR}/cmake/cofactor-count.pc.in]] [[${PROJECT_BINARY_DIR}/cofactor-count.pc]] @ONLY)"
  COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/cofactor-count.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

# Debian wants every package's own copyright and changelog; they are the
# program's (Packaging.cmake writes them).
install(FILES ${package_docs}/copyright ${package_docs}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libcofactor-count-dev COMPONENT development)
