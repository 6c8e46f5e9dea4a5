#!/usr/bin/env bash
# Warnings as errors with clang (scripts/test.sh does GCC), then clang-tidy
# and cppcheck over every source of ours, with the checked-in settings
# (.clang-tidy; cppcheck needs no suppressions). Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh clang-14 clang-tidy-14 cppcheck cmake make libgtest-dev
jobs=${BUILD_JOBS:-2}

cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCOFACTOR_WARNINGS_AS_ERRORS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build build-clang -j"$jobs"

# Every source of ours this build compiles (other platforms' files need their
# own headers), and the fuzz targets, which are not in this build: clang-tidy
# takes their flags from the nearest file in the compilation database, which
# has the same include paths.
mapfile -t sources < <(
  git ls-files '*.cpp' | while read -r file; do
    if grep -q "\"file\": \"$PWD/$file\"" build-clang/compile_commands.json; then echo "$file"; fi
  done
  git ls-files 'tests/fuzz/*.cpp')
echo "clang-tidy: ${#sources[@]} files"
printf '%s\n' "${sources[@]}" | xargs -P"$jobs" -n4 clang-tidy-14 -p build-clang --quiet 2> >(grep -v " warnings generated\.$" >&2)

echo "cppcheck"
cppcheck --project=build-clang/compile_commands.json --enable=warning,performance,portability \
  --std=c++20 --library=googletest --inline-suppr --error-exitcode=1 \
  --quiet -j"$jobs" -i build-clang
