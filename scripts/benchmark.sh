#!/usr/bin/env bash
# Times the whole program against the straightforward scanf/printf version
# (bench/reference_program.cpp, plain -O2) with hyperfine, on the same
# generated input files, and prints throughput, the ratio and peak memory for
# each value family and thread count, then plots throughput against threads.
#
# Usage: scripts/benchmark.sh [CASES [RUNS [SEED]]]
#   CASES  values per input file (default 1000000)
#   RUNS   timed runs of each program per file (default 5); the median counts
#   SEED   for the generated values (default: from the clock, so the inputs are new each time)
# Environment:
#   THREADS      thread counts for the table rows (default "1 default";
#                "default" passes no --threads, so the program picks)
#   THREADS_MAX  the plot covers --threads 1..THREADS_MAX (default: nproc)
#   BUILD_DIR    build tree (default build-bench); results go to its benchmark/
#   SMOKE=1      also runs the per-value rule benchmark briefly (as CI does, so
#                it cannot rot); nothing is asserted about time either way
#
# Families: uniform_large is uniform in (10^15, 2^63), uniform is uniform over
# int64, smooth is products of small primes, and floor is uniform_large
# negated: the same digits, all at or below 10^15, so the program only reads
# and writes. The floor row against the others shows the rule's share.
set -euo pipefail
cd "$(dirname "$0")/.."

cases=${1:-1000000}
runs=${2:-5}
seed=${3:-$(( $(date +%s) % 1000000 ))}
threads=${THREADS:-1 default}
threads_max=${THREADS_MAX:-$(nproc)}
families=(uniform_large uniform smooth floor)

usage_error() {
  echo "benchmark: $1" >&2
  exit 2
}
positive='^[1-9][0-9]*$'
[[ $cases =~ $positive ]] || usage_error "CASES must be a positive number, not '$cases'"
[[ $runs =~ $positive ]] || usage_error "RUNS must be a positive number, not '$runs'"
[[ $threads_max =~ $positive ]] || usage_error "THREADS_MAX must be a positive number, not '$threads_max'"
for t in $threads; do
  [[ $t == default || $t =~ $positive ]] || usage_error "THREADS holds '$t', neither a positive number nor 'default'"
done

bash scripts/install-deps.sh g++ cmake make libgtest-dev libbenchmark-dev time hyperfine gnuplot-nox jq

build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCOFACTOR_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j2 --target cofactor-count reference_program make_cases rule_benchmark >/dev/null

program="$build/cofactor-count"
reference="$build/bench/reference_program"
results="$build/benchmark"
mkdir -p "$results"
rm -f "$results"/*.json "$results/hyperfine.log" "$results/throughput.dat" "$results/throughput.png"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# Every thread count measured: the table's, then the rest of the plot's.
settings=()
for t in $threads $(seq "$threads_max"); do
  [[ " ${settings[*]} " == *" $t "* ]] || settings+=("$t")
done

# The program's arguments for a thread count.
program_args() {
  [ "$1" = default ] || echo "--threads $1"
}

# Runs "$@" once on $input into $data/out and prints its peak RSS in KiB.
peak_kib() {
  /usr/bin/time -f %M -o "$data/rss" "$@" < "$input" > "$data/out"
  cat "$data/rss"
}

echo "cases per file: $cases, runs: $runs (median), seed: $seed, threads: $threads, plot: 1..$threads_max"
kernel=$("$build/bench/rule_benchmark" --benchmark_filter='portable/near_threshold' --benchmark_min_time=0.001 2>&1 | sed -n 's/^rule kernel chosen: *//p')
echo "machine: $(nproc) CPUs available, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), rule kernel: $kernel"
# Other work on the machine shows here, and makes the figures noisy.
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "program: $(git rev-parse --short HEAD 2>/dev/null || echo unknown)$(git diff --quiet HEAD 2>/dev/null || echo ' (with uncommitted changes)')"
printf '%-14s %8s %14s %16s %8s %13s %10s\n' values threads reference/s cofactor-count/s ratio "ref peak KiB" "peak KiB"

declare -A throughput
input="$data/input"
for family in "${families[@]}"; do
  "$build/bench/make_cases" "$family" "$cases" "$seed" > "$input"

  # One run of each, untimed, for the answers and the peak memory.
  declare -A rss=()
  rss[reference]=$(peak_kib "$reference")
  mv "$data/out" "$data/reference.out"
  for t in "${settings[@]}"; do
    # shellcheck disable=SC2046 # the arguments are meant to split
    rss[$t]=$(peak_kib "$program" $(program_args "$t"))
    if ! cmp -s "$data/reference.out" "$data/out"; then
      echo "benchmark: $family, threads $t: the answers differ from the reference program's" >&2
      exit 1
    fi
  done

  # Each round times every command once, so the programs' runs alternate and
  # a slower spell of the machine falls on all of them alike.
  commands=(-n reference "$(printf '%q < %q > %q' "$reference" "$input" "$data/timed.out")")
  for t in "${settings[@]}"; do
    # shellcheck disable=SC2046
    commands+=(-n "threads=$t" "$(printf '%q ' "$program" $(program_args "$t"))$(printf '< %q > %q' "$input" "$data/timed.out")")
  done
  # hyperfine warns on stderr about runs too short to time (smoke runs); its
  # messages are kept, and shown when it fails.
  for round in $(seq "$runs"); do
    if ! hyperfine --style none --runs 1 --warmup $(( round == 1 ? 1 : 0 )) \
        --export-json "$results/$family.round$round.json" "${commands[@]}" 2>> "$results/hyperfine.log"; then
      cat "$results/hyperfine.log" >&2
      exit 1
    fi
  done

  declare -A median=()
  while read -r name seconds; do
    median[$name]=$seconds
  done < <(jq -rs '
      def median: sort | if length % 2 == 1 then .[(length - 1) / 2] else (.[length / 2 - 1] + .[length / 2]) / 2 end;
      [.[].results[]] | group_by(.command)[] | "\(.[0].command) \([.[].times[]] | median)"' \
      "$results/$family.round"*.json)

  for t in "${settings[@]}"; do
    throughput[$family,$t]=$(awk -v n="$cases" -v p="${median[threads=$t]}" 'BEGIN { print (p > 0 ? n / p : 0) }')
  done
  for t in $threads; do
    awk -v f="$family" -v t="$t" -v n="$cases" -v r="${median[reference]}" -v p="${median[threads=$t]}" \
        -v mr="${rss[reference]}" -v mp="${rss[$t]}" '
      BEGIN {
        # A run too short for the clock (a smoke run) shows as "-".
        rate_r = r > 0 ? sprintf("%.0f", n / r) : "-"
        rate_p = p > 0 ? sprintf("%.0f", n / p) : "-"
        ratio = r > 0 && p > 0 ? sprintf("%.1fx", r / p) : "-"
        printf "%-14s %8s %14s %16s %8s %13d %10d\n", f, t, rate_r, rate_p, ratio, mr, mp
      }'
  done
done

{
  echo "threads ${families[*]}"
  for t in $(seq "$threads_max"); do
    row="$t"
    for family in "${families[@]}"; do row+=" ${throughput[$family,$t]}"; done
    echo "$row"
  done
} > "$results/throughput.dat"
declare -A family_title=(
  [uniform_large]="uniform in (10^15, 2^63)"
  [uniform]="uniform over int64"
  [smooth]="smooth (products of small primes)"
  [floor]="floor: at or below 10^15, reading and writing only"
)
curves=()
for i in "${!families[@]}"; do
  curves+=("'$results/throughput.dat' using 1:(column($(( i + 2 ))) / 1e6) with linespoints linewidth 2 pointtype 7 title '${family_title[${families[$i]}]}'")
done
gnuplot <<EOF
set terminal pngcairo size 960,600 noenhanced font ",11"
set output '$results/throughput.png'
set title "cofactor-count $(git rev-parse --short HEAD 2>/dev/null), $cases values per file, median of $runs runs, $(nproc) CPUs"
set xlabel 'threads (--threads N)'
set ylabel 'million values per second'
set xrange [0.8:$threads_max + 0.2]
set xtics 1
set yrange [0:*]
set grid
set key outside top center horizontal maxrows 2 Left reverse width 2
plot $(IFS=,; echo "${curves[*]}")
EOF
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "results: $results/*.json (hyperfine, one file per family and round), plot: $results/throughput.png"

if [ "${SMOKE:-0}" = 1 ]; then
  "$build/bench/rule_benchmark" --benchmark_min_time=0.001 >/dev/null 2>&1
  echo "rule_benchmark: ran"
fi
