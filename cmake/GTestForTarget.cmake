# GoogleTest built for the target, if it is there: COFACTOR_HAVE_GTEST says.
# The host's prebuilt library suits native builds only; a cross build
# compiles the sources Debian ships in /usr/src/googletest (package
# googletest) with its own compiler and flags.
set(COFACTOR_HAVE_GTEST FALSE)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest QUIET)
  if(TARGET GTest::gtest_main)
    set(COFACTOR_HAVE_GTEST TRUE)
  endif()
  return()
endif()

set(COFACTOR_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
if(NOT EXISTS ${COFACTOR_GTEST_SOURCE_DIR}/CMakeLists.txt)
  return()
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${COFACTOR_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Newer GoogleTest sources name their targets GTest::* themselves.
foreach(library gtest gtest_main)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
set(COFACTOR_HAVE_GTEST TRUE)
