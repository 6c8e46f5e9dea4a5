#!/usr/bin/env bash
# Builds tests/library_consumer against an installed counting rule, with CMake
# (find_package) and with pkg-config, and runs both builds, loaded module
# included. Given a prefix (cmake --install --prefix), it copies that tree to
# another folder first and uses the copy, checking that the copy is the one
# found: both the CMake package and the pkg-config file must follow an
# installed tree that was moved. Given none, the system's (the Debian packages).
# Usage: check_installed_library.sh <work directory> [install prefix]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1
prefix=${2:-}
rm -rf "$work"
mkdir -p "$work"
# Absolute, since the copy of the prefix below goes in it and CMake takes a
# relative CMAKE_PREFIX_PATH from its own build folder.
work=$(cd "$work" && pwd)

cmake_args=()
if [ -n "$prefix" ]; then
  cp -a "$prefix" "$work/copied-prefix"
  prefix=$work/copied-prefix
  cmake_args=(-DCMAKE_PREFIX_PATH="$prefix")
  pc_file=$(find "$prefix" -path '*/pkgconfig/cofactor-count.pc' | head -n 1)
  [ -n "$pc_file" ] || { echo "library: no cofactor-count.pc under $prefix" >&2; exit 1; }
  export PKG_CONFIG_PATH="$(dirname "$pc_file")${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
fi

cmake -S "$here" -B "$work/cmake" "${cmake_args[@]}" >/dev/null
cmake --build "$work/cmake" -j"${BUILD_JOBS:-2}" >/dev/null
found=$(sed -n 's/^CofactorCount_DIR:PATH=//p' "$work/cmake/CMakeCache.txt")
if [ -n "$prefix" ]; then
  case "$found" in "$prefix"/*) ;; *) echo "library: CMake found the package in $found, not under $prefix" >&2; exit 1 ;; esac
fi
echo "library: CMake package from $found"
"$work/cmake/library_consumer" "$work/cmake/libcounting_module.so"

pc_prefix=$(realpath "$(pkg-config --variable=prefix cofactor-count)")
[ "$pc_prefix" = "$(realpath "${prefix:-/usr}")" ] || { echo "library: pkg-config gives prefix $pc_prefix" >&2; exit 1; }
pc_includedir=$(realpath "$(pkg-config --variable=includedir cofactor-count)")
[ -f "$pc_includedir/cofactor-count/divisor_rule.h" ] \
  || { echo "library: pkg-config's includedir $pc_includedir has no cofactor-count/divisor_rule.h" >&2; exit 1; }
echo "library: pkg-config: $(pkg-config --cflags --libs cofactor-count)"
# As a user builds with it: the program, and a module loaded at run time.
g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -Wconversion -Werror "$here/main.cpp" -o "$work/consumer" $(pkg-config --cflags --libs cofactor-count)
g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -Wconversion -Werror -shared -fPIC "$here/counting_module.cpp" -o "$work/counting_module.so" $(pkg-config --cflags --libs cofactor-count)
"$work/consumer" "$work/counting_module.so"
