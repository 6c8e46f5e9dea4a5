# libFuzzer targets, built with -DCOFACTOR_FUZZ=ON and clang. Everything in the
# build is then compiled with AddressSanitizer, UndefinedBehaviorSanitizer and
# the fuzzer's coverage hooks, so a fault anywhere is a finding.
option(COFACTOR_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(NOT COFACTOR_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "COFACTOR_FUZZ needs clang (libFuzzer); configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

set(fuzz_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)

# The targets defined so far, here and in subdirectories, get the sanitizers
# and coverage hooks, whatever their sources are.
function(collect_targets directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    collect_targets(${subdirectory} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()
collect_targets(${PROJECT_SOURCE_DIR} existing_targets)
foreach(target IN LISTS existing_targets)
  get_target_property(type ${target} TYPE)
  if(type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    target_compile_options(${target} PRIVATE ${fuzz_sanitizers} -fsanitize=fuzzer-no-link)
    target_link_options(${target} PRIVATE ${fuzz_sanitizers})
  endif()
endforeach()

function(add_fuzz_target name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/rule/include ${PROJECT_SOURCE_DIR}/tests
    ${PROJECT_SOURCE_DIR}/tests/fuzz)
  target_compile_options(${name} PRIVATE ${fuzz_sanitizers} -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE ${fuzz_sanitizers} -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE project_warnings)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endfunction()

add_fuzz_target(reader_fuzz tests/fuzz/reader_fuzz.cpp)
target_link_libraries(reader_fuzz PRIVATE batch_driver)

add_fuzz_target(rule_fuzz tests/fuzz/rule_fuzz.cpp)
target_link_libraries(rule_fuzz PRIVATE divisor_rule)

# The driver's own sources with the echo rule in place of the real one. Byte
# by byte parsing is the reader target's work; here comparison tracing would
# only slow the long runs of cases that huge counts make, so it is left out.
get_target_property(driver_sources batch_driver SOURCES)
# The command line names the real rule's kernels, and no target here reads one.
list(REMOVE_ITEM driver_sources driver/command_line/command_line.cpp)
add_fuzz_target(driver_fuzz tests/fuzz/driver_fuzz.cpp tests/fuzz/echo_rule.cpp ${driver_sources})
target_compile_options(driver_fuzz PRIVATE -fno-sanitize-coverage=trace-cmp -fno-sanitize-address-use-after-scope)
target_link_libraries(driver_fuzz PRIVATE Threads::Threads)

# The batch on worker threads against the batch on one, with the same echo
# rule and for the same reason without comparison tracing.
add_fuzz_target(threads_fuzz tests/fuzz/threads_fuzz.cpp tests/fuzz/echo_rule.cpp ${driver_sources})
target_compile_options(threads_fuzz PRIVATE -fno-sanitize-coverage=trace-cmp -fno-sanitize-address-use-after-scope)
target_link_libraries(threads_fuzz PRIVATE Threads::Threads)
