#!/usr/bin/env bash
# Builds the program for the platforms its users run it on and tests it there:
# Windows x86-64 (MinGW-w64, run under Wine), 32-bit x86 Linux (run under
# qemu-i386, unit tests included), 64-bit Arm Linux (run under qemu-aarch64,
# unit tests included) and 32-bit x86 Windows (MinGW-w64, compiled and linked
# only: this Wine has no 32-bit half). The native build's cli_tests
# drives each foreign program, so every platform meets the same end-to-end table.
# Usage: scripts/cross-test.sh [NATIVE_BUILD_DIR]   (default: build, already built)
# COFACTOR_CROSS_LEGS="windows linux-i686 linux-aarch64" (the default, all)
# names the platforms to build and test: one alone while working on its code.
set -euo pipefail
cd "$(dirname "$0")/.."

legs=" ${COFACTOR_CROSS_LEGS:-windows linux-i686 linux-aarch64} "
leg() { [[ $legs == *" $1 "* ]]; }

packages=(googletest)
leg windows && packages+=(g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64)
leg linux-i686 && packages+=(g++-i686-linux-gnu qemu-user)
leg linux-aarch64 && packages+=(g++-aarch64-linux-gnu qemu-user)
bash scripts/install-deps.sh "${packages[@]}"

native=$(realpath "${1:-build}")
cross=$native/cross
jobs=$(nproc)
cli_tests=$native/tests/cli_tests
[ -x "$cli_tests" ] || { echo "cross-test: build $native first (no $cli_tests)" >&2; exit 1; }

# The native build's end-to-end tests, each its own process side by side, on
# the program and launcher given; any further VAR=VALUE goes to them too. The
# program's starts under an emulator are most of their time.
cli_tests_on() {  # cli_tests_on PROGRAM LAUNCHER [VAR=VALUE...]
  local program=$1 launcher=$2
  shift 2
  env COFACTOR_COUNT_PROGRAM="$program" COFACTOR_COUNT_LAUNCHER="$launcher" "$@" \
    ctest --test-dir "$native" -R '^(Threads/)?Cli' -j"$jobs" --output-on-failure
}

build() {  # build NAME TOOLCHAIN TARGETS [cmake options]; TARGETS "all" or a list
  local dir=$cross/$1 toolchain=$2 targets=$3
  shift 3
  echo "== cross build: $dir"
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCOFACTOR_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
  # shellcheck disable=SC2086 # a list of targets
  cmake --build "$dir" -j"$jobs" --target $targets >/dev/null
}

# Users copy the .exe alone; the MinGW runtime's DLLs all start with "lib",
# the system's never do.
self_contained_exe() {  # self_contained_exe OBJDUMP EXE
  local imports
  imports=$("$1" -p "$2" | sed -n 's/^\s*DLL Name: //p')
  echo "$2 imports: $(echo $imports)"
  if grep -i '^lib' <<<"$imports"; then
    echo "cross-test: $2 needs the DLLs above beside it" >&2
    return 1
  fi
}

mkdir -p "$cross"
if leg windows; then
# Debian's default MinGW-w64 compiler, the win32-threads variant, has no
# std::thread: configuring with it must stop at once and name what works.
echo "== Windows: the win32-threads compiler is refused when configuring"
refused=$cross/windows-win32-threads
rm -rf "$refused"
if cmake -S . -B "$refused" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-win32 \
     -DBUILD_TESTING=OFF >"$refused.log" 2>&1; then
  echo "cross-test: configuring with x86_64-w64-mingw32-g++-win32 succeeded" >&2
  exit 1
fi
if ! grep -q -- '-DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix' "$refused.log" ||
   ! grep -q 'cmake/toolchains/mingw-w64-x86_64.cmake' "$refused.log"; then
  echo "cross-test: configuring with x86_64-w64-mingw32-g++-win32 failed without naming the -posix compiler:" >&2
  cat "$refused.log" >&2
  exit 1
fi

# The unit tests for Windows (the reader's comparison with glibc's scanf is
# left out there) are listed when run, not when built, so that building
# needs no Wine.
build windows-x86_64 mingw-w64-x86_64 "cofactor-count rule_tests driver_tests" -DBUILD_TESTING=ON \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST
build windows-i686 mingw-w64-i686 all -DBUILD_TESTING=OFF
self_contained_exe x86_64-w64-mingw32-objdump "$cross/windows-x86_64/cofactor-count.exe"
self_contained_exe i686-w64-mingw32-objdump "$cross/windows-i686/cofactor-count.exe"
fi

static_linux_program() {  # static_linux_program NAME
  if readelf -l "$cross/$1/cofactor-count" | grep -q INTERP; then
    echo "cross-test: $1/cofactor-count is not statically linked" >&2
    exit 1
  fi
}

if leg linux-i686; then
build linux-i686 linux-i686 all -DBUILD_TESTING=ON
static_linux_program linux-i686

echo "== 32-bit Linux: unit tests under qemu-i386"
# The emulator runs the rule some thirty times slower; fewer random values
# per family keep the run short, the fixed boundary values all stay.
COFACTOR_TEST_SCALE=${COFACTOR_CROSS_TEST_SCALE:-2000} \
  ctest --test-dir "$cross/linux-i686" -j"$jobs" --output-on-failure

echo "== 32-bit Linux: end-to-end tests under qemu-i386"
cli_tests_on "$cross/linux-i686/cofactor-count" qemu-i386

echo "== 32-bit Linux: end-to-end tests on a CPU without vector extensions"
# qemu32 stops at SSE3: the program must pick its portable kernel and
# execute nothing the CPU lacks. Fewer random rounds: the table is what
# matters here.
cli_tests_on "$cross/linux-i686/cofactor-count" "qemu-i386 -cpu qemu32" COFACTOR_CLI_ROUNDS=50
fi

if leg linux-aarch64; then
# The unit tests that run on the target; the end-to-end ones come from the
# native build.
build linux-aarch64 aarch64-linux-gnu "cofactor-count rule_tests driver_tests" -DBUILD_TESTING=ON
static_linux_program linux-aarch64

echo "== 64-bit Arm Linux: the NEON kernel is the one chosen"
# Every Arm core has NEON: a failed feature check would leave the tests
# below passing on the portable kernel alone.
arm_version=$(qemu-aarch64 "$cross/linux-aarch64/cofactor-count" --version)
if ! grep -qx 'rule kernel: neon' <<<"$arm_version"; then
  echo "cross-test: the 64-bit Arm program does not choose the neon kernel:" >&2
  echo "$arm_version" >&2
  exit 1
fi

echo "== 64-bit Arm Linux: unit tests under qemu-aarch64"
# Every kernel of the build, NEON included, on the emulator's fullest CPU
# (the toolchain file's launcher), with as few random values as above.
COFACTOR_TEST_SCALE=${COFACTOR_CROSS_TEST_SCALE:-2000} \
  ctest --test-dir "$cross/linux-aarch64" -j"$jobs" --output-on-failure

echo "== 64-bit Arm Linux: end-to-end tests under qemu-aarch64"
# Fewer random rounds, as on qemu32: each start of the program under this
# emulator is slower still, and the random inputs meet the same reader the
# other builds run them through in full.
cli_tests_on "$cross/linux-aarch64/cofactor-count" qemu-aarch64 COFACTOR_CLI_ROUNDS=50

echo "== 64-bit Arm Linux: the bash completion offers what the program's --help gives"
# The completion runs the command by name: a script of that name starts it
# under the emulator.
under_qemu=$cross/linux-aarch64/under-qemu
mkdir -p "$under_qemu"
printf '#!/bin/sh\nexec qemu-aarch64 %q "$@"\n' "$cross/linux-aarch64/cofactor-count" >"$under_qemu/cofactor-count"
chmod +x "$under_qemu/cofactor-count"
bash tests/bash_completion_test.sh "$under_qemu/cofactor-count" completions/cofactor-count.bash
fi

leg windows || exit 0
echo "== Windows x86-64: Wine"
export WINEPREFIX=$cross/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# One server for the whole run spares every start of the program its own.
# One left running by an interrupted run serves as well.
mkdir -p "$WINEPREFIX"
"$wineserver" -p 2>/dev/null || echo "cross-test: reusing the running wineserver"
trap '"$wineserver" -k 2>/dev/null || true' EXIT
# The first start fills the prefix and starts Wine's own services, which keep
# whatever standard streams they inherit open for good: they get /dev/null,
# not the pipes of a test that would then wait for them to close.
"$wine" "$cross/windows-x86_64/cofactor-count.exe" </dev/null >/dev/null 2>&1

echo "== Windows x86-64: unit tests under Wine"
# Every kernel the CPU can run, under the Windows calling convention and stack;
# the reader's table, the writer and the command line.
"$wine" "$cross/windows-x86_64/tests/rule_tests.exe"
"$wine" "$cross/windows-x86_64/tests/driver_tests.exe"

echo "== Windows x86-64: end-to-end tests under Wine"
cli_tests_on "$cross/windows-x86_64/cofactor-count.exe" "$wine" COFACTOR_COUNT_LINE_END=crlf
