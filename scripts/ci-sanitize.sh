#!/usr/bin/env bash
# The whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# (any report is fatal), again with ThreadSanitizer, then the end-to-end tests
# with the plain program under valgrind's memcheck.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh g++ cmake make libgtest-dev strace valgrind
jobs=${BUILD_JOBS:-2}
under_strace='^Cli\.WritesInLargeBlocksToAFile$'

# The sanitizer builds keep assert() on (RelWithDebInfo's flags without
# -DNDEBUG): the invariants the pipeline states between its counters are
# checked in the runs that also watch its threads and memory.
with_asserts="-O2 -g"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOFACTOR_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$with_asserts" \
  -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build build-asan -j"$jobs"
export UBSAN_OPTIONS=print_stacktrace=1
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan -j"$jobs" --output-on-failure -E "$under_strace"
# LeakSanitizer cannot run in a process being traced, and this test runs the
# program under strace; everything else of ASan still applies to it.
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -R "$under_strace"

# The whole suite again under ThreadSanitizer: the reading thread and the
# workers share blocks of values, and the end-to-end tests run the program
# on 1, 2 and 4 threads. Any report fails its test (exit status 66, and a
# report on standard error). The peak-memory test is left out: it would
# measure the sanitizer's shadow memory. So are the tests of what starts no
# thread (the rule, the reader, the writer, the command line): there is
# nothing in them for ThreadSanitizer to find, and they ran under ASan above.
# The rule's tests are not even built; their placeholder is left out too.
tsan="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOFACTOR_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$with_asserts" -DCMAKE_CXX_FLAGS="$tsan" -DCMAKE_EXE_LINKER_FLAGS="$tsan" >/dev/null
cmake --build build-tsan -j"$jobs" --target cofactor-count driver_tests cli_tests
no_thread='^(rule_tests_NOT_BUILT|(CaseReader|CaseReaderDigitRuns|AnswerWriter|CommandLine|TokenDisplay)\.)'
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
  ctest --test-dir build-tsan -j"$jobs" --output-on-failure -E "^Cli\.MemoryStaysFlatAsTheInputGrowsWhateverItsShape\$|$no_thread"

cmake -S . -B build-valgrind -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-valgrind -j"$jobs" --target cli_tests
# Left out under valgrind: the peak-memory test measures valgrind's own
# footprint, not the program's; the write-count test skips itself under a
# launcher, since it runs the binary under strace. The differential test
# starts two processes a round, so it runs fewer rounds here. Only the leaks
# that fail a run are shown: a program that a reader going away ends with
# SIGPIPE leaves its worker threads' storage "possibly lost", and any text
# on standard error fails the tests that expect none.
COFACTOR_COUNT_LAUNCHER="valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --show-leak-kinds=definite,indirect" \
COFACTOR_CLI_ROUNDS=${VALGRIND_CLI_ROUNDS:-40} \
  ctest --test-dir build-valgrind -R '^(Threads/)?Cli' -E '^Cli\.MemoryStaysFlatAsTheInputGrowsWhateverItsShape$' -j"$jobs" --output-on-failure
