#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one from the seed
# corpus in tests/fuzz/corpus for a bounded time; any finding fails.
#   FUZZ_SECONDS   time per target (default 60)
#   FUZZ_RUNS      executions per target instead of a time, when set
#   FUZZ_TARGETS   which targets (default: reader rule driver threads)
#   FUZZ_WORK      where the grown corpora and findings go (default build-fuzz/work)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh clang-14 libclang-rt-14-dev cmake make

build=${FUZZ_BUILD_DIR:-build-fuzz}
work=${FUZZ_WORK:-$build/work}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCOFACTOR_FUZZ=ON -DBUILD_TESTING=OFF -DCOFACTOR_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" -j"${BUILD_JOBS:-2}" --target reader_fuzz rule_fuzz driver_fuzz threads_fuzz

# A smaller quarantine keeps the sanitizer's own memory from counting as
# growth against -rss_limit_mb.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=32:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [ -n "${FUZZ_RUNS:-}" ]; then limit=(-runs="$FUZZ_RUNS"); else limit=(-max_total_time="${FUZZ_SECONDS:-60}"); fi

for target in ${FUZZ_TARGETS:-reader rule driver threads}; do
  mkdir -p "$work/$target/corpus" "$work/$target/findings"
  echo "fuzz: $target (${limit[*]})"
  # A single process (no -jobs): the machine is shared. New inputs go to the work
  # corpus, never into the checked-in seeds.
  "$build/fuzz/${target}_fuzz" "${limit[@]}" -print_final_stats=1 \
    -rss_limit_mb=384 -malloc_limit_mb=16 -timeout=10 \
    -artifact_prefix="$work/$target/findings/" \
    "$work/$target/corpus" "tests/fuzz/corpus/$target" 2>"$work/$target/log" \
    || { tail -40 "$work/$target/log" >&2; echo "fuzz: $target found a fault; the input is in $work/$target/findings/" >&2; exit 1; }
  grep -E '^(#[0-9]+.*DONE|Done|stat::number_of_executed_units)' "$work/$target/log" || true
done
