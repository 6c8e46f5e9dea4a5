# Initial cache for the packaged program:
#   cmake -C cmake/DebianHardening.cmake -S . -B build-package ...
# Compiles and links with the flags Debian builds its own packages with, as
# dpkg-buildflags gives them with every hardening feature on: stack
# protector, _FORTIFY_SOURCE=2, PIE (the compiler's default), relro and
# bindnow. Debian's own ways to add to them (DEB_CXXFLAGS_APPEND and the
# like) work as in any package build. The default build keeps its plain
# flags; only the package is built this way. The build type's -O3 comes
# after dpkg-buildflags' -O2 and wins, so the package runs the code the
# benchmarks measure.
set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  # From the source tree, so -ffile-prefix-map maps it to ".".
  execute_process(COMMAND dpkg-buildflags --get ${kind}
                  WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/..
                  OUTPUT_VARIABLE ${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Control-flow protection (endbr64 at every indirect-branch target, the rule
# kernels chosen at start-up included): Debian 12's dpkg-buildflags does not
# give it yet, later ones do.
if(NOT CXXFLAGS MATCHES "-fcf-protection")
  string(APPEND CXXFLAGS " -fcf-protection")
endif()

# CMake has no CPPFLAGS of its own; the preprocessor flags go first, as
# debhelper passes them.
set(CMAKE_CXX_FLAGS "${CPPFLAGS} ${CXXFLAGS}" CACHE STRING "Debian's hardening flags (dpkg-buildflags)" FORCE)
set(CMAKE_EXE_LINKER_FLAGS "${LDFLAGS}" CACHE STRING "Debian's hardening flags (dpkg-buildflags)" FORCE)
