#!/usr/bin/env bash
# Times the whole program against the straightforward scanf/printf version
# (bench/reference_program.cpp, plain -O2) on generated inputs, side by side,
# and prints throughput, the ratio and peak memory for each value set.
#
# Usage: scripts/benchmark.sh [CASES [RUNS [SEED]]]
#   CASES  values per input file (default 1000000)
#   RUNS   timed runs of each program per file, alternating; the fastest counts (default 3)
#   SEED   for the generated values (default: from the clock, so the inputs are new each time)
# SMOKE=1 also runs the per-value rule benchmark briefly (as CI does, so it cannot rot).
set -euo pipefail
cd "$(dirname "$0")/.."

cases=${1:-1000000}
runs=${2:-3}
seed=${3:-$(( $(date +%s) % 1000000 ))}

bash scripts/install-deps.sh g++ cmake make libgtest-dev libbenchmark-dev time

build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCOFACTOR_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target cofactor-count reference_program make_cases rule_benchmark >/dev/null

program="$build/cofactor-count"
reference="$build/bench/reference_program"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# Runs $1 on $2; prints "seconds peak_KiB" and leaves the output in $data/$3.
run_once() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$data/rss" "$1" < "$2" > "$data/$3"
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 ))e-6 $(cat "$data/rss")"
}

echo "cases per file: $cases, runs: $runs, seed: $seed"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), rule kernel chosen: see rule_benchmark"
printf '%-14s %16s %16s %8s %14s %14s\n' "values" "reference/s" "cofactor-count/s" "ratio" "ref peak KiB" "peak KiB"
for family in uniform_large uniform smooth; do
  "$build/bench/make_cases" "$family" "$cases" "$seed" > "$data/input"
  best_reference=""; best_program=""; rss_reference=0; rss_program=0
  for _ in $(seq "$runs"); do
    read -r t m < <(run_once "$reference" "$data/input" reference.out)
    best_reference=$(awk -v a="$t" -v b="${best_reference:-$t}" 'BEGIN { print (a < b ? a : b) }')
    rss_reference=$(( m > rss_reference ? m : rss_reference ))
    read -r t m < <(run_once "$program" "$data/input" program.out)
    best_program=$(awk -v a="$t" -v b="${best_program:-$t}" 'BEGIN { print (a < b ? a : b) }')
    rss_program=$(( m > rss_program ? m : rss_program ))
  done
  if ! cmp -s "$data/reference.out" "$data/program.out"; then
    echo "benchmark: $family: the answers differ from the reference program's" >&2
    exit 1
  fi
  awk -v f="$family" -v n="$cases" -v r="$best_reference" -v p="$best_program" -v mr="$rss_reference" -v mp="$rss_program" \
    'BEGIN { printf "%-14s %16.0f %16.0f %7.1fx %14d %14d\n", f, n / r, n / p, r / p, mr, mp }'
done

if [ "${SMOKE:-0}" = 1 ]; then
  "$build/bench/rule_benchmark" --benchmark_min_time=0.001 >/dev/null 2>&1
  echo "rule_benchmark: ran"
fi
