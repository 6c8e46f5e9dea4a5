#!/usr/bin/env bash
# Times the whole program against the straightforward scanf/printf version
# (bench/reference_program.cpp, plain -O2) with hyperfine, on the same
# generated input files, and prints throughput, the ratio and peak memory for
# each value family and thread count, then plots throughput against threads.
# Then, for each family read from a file and through a pipe, the busiest
# thread's share of the program's CPU time (bench/thread_cpu_share.cpp, loaded
# with LD_PRELOAD): with a share of 1/x the program is at most x times faster
# than on one thread, however many CPUs it has, which a machine with few CPUs
# cannot show by timing.
#
# Usage: scripts/benchmark.sh [CASES [RUNS [SEED]]]
#   CASES  values per input file (default 1000000)
#   RUNS   timed runs of each program per file (default 5); the median counts
#   SEED   for the generated values (default: from the clock, so the inputs are new each time)
# Environment:
#   REFERENCE=0  leaves the straightforward program out (its 5 s a million values
#                make 10^7-value runs long): each thread count's answers are
#                then held to one thread's, and its columns show "-"
#   PLOT         also copy the plot (SVG) there, e.g. docs/scaling.svg beside
#                the record in docs/performance.md
#   THREADS      thread counts for the table rows (default "1 default";
#                "default" passes no --threads, so the program picks)
#   THREADS_MAX  the plot covers --threads 1..THREADS_MAX (default: nproc)
#   BUILD_DIR    build tree (default build-bench); results go to its benchmark/
#   SHARE_THREADS  thread counts the shares are measured at (default 32); empty:
#                no share table
#   SMOKE=1      also runs the per-value rule and reader benchmarks briefly (as CI does, so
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
with_reference=${REFERENCE:-1}
answers_of="the reference program's"
[ "$with_reference" != 0 ] || answers_of="one thread's"
share_threads=${SHARE_THREADS-32}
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
for t in $share_threads; do
  [[ $t =~ $positive ]] || usage_error "SHARE_THREADS holds '$t', not a positive number"
done

bash scripts/install-deps.sh g++ cmake make libgtest-dev libbenchmark-dev time hyperfine gnuplot-nox jq

build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCOFACTOR_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j2 --target cofactor-count reference_program make_cases rule_benchmark reader_benchmark thread_cpu_share >/dev/null

program="$build/cofactor-count"
reference="$build/bench/reference_program"
results="$build/benchmark"
mkdir -p "$results"
rm -f "$results"/*.json "$results/hyperfine.log" "$results/throughput.dat" "$results/throughput.svg" \
  "$results"/thread_share.*
share_library="$(cd "$build" && pwd)/bench/libthread_cpu_share.so"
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

echo "cases per file: $cases, runs: $runs (median), seed: $seed, threads: $threads, plot: 1..$threads_max, thread shares at: ${share_threads:-none}"
cpu_model=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')
kernel=$("$build/bench/rule_benchmark" --benchmark_filter='portable/near_threshold' --benchmark_min_time=0.001 2>&1 | sed -n 's/^rule kernel chosen: *//p')
echo "machine: $(nproc) CPUs available, $cpu_model, rule kernel: $kernel"
# Other work on the machine shows here, and makes the figures noisy.
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "program: $(git rev-parse --short HEAD 2>/dev/null || echo unknown)$(git diff --quiet HEAD 2>/dev/null || echo ' (with uncommitted changes)')"
printf '%-14s %8s %14s %16s %8s %13s %10s\n' values threads reference/s cofactor-count/s ratio "ref peak KiB" "peak KiB"

# Runs the program once on $input at --threads $1, from a file or through a
# pipe ($2), with the thread CPU time library loaded; its record goes to
# $results/thread_share.FAMILY.SOURCE.threadsN.txt, and the cell for the
# share table to share[$family,$1,$2].
measure_share() {
  local record="$results/thread_share.$family.$2.threads$1.txt"
  if [ "$2" = file ]; then
    THREAD_SHARE_OUT=$record LD_PRELOAD=$share_library "$program" --threads "$1" < "$input" > "$data/out"
  else
    # shellcheck disable=SC2002 # the pipe is what is measured
    cat "$input" | THREAD_SHARE_OUT=$record LD_PRELOAD=$share_library "$program" --threads "$1" > "$data/out"
  fi
  if ! cmp -s "$data/reference.out" "$data/out"; then
    echo "benchmark: $family, threads $1 from a $2 with the thread CPU time library: the answers differ from $answers_of" >&2
    exit 1
  fi
  if [ ! -f "$record" ]; then
    echo "benchmark: the thread CPU time library wrote no record ($share_library not loaded?)" >&2
    exit 1
  fi
  # A program that left through _exit or a signal leaves only the line
  # "incomplete": shown as such, never as a share.
  share[$family,$1,$2]=$(awk '
    /^incomplete/ { print "incomplete"; exit }
    /^threads / { ran = $2 }
    /^busiest_share / { value = $2; sub(/:$/, "", value) }
    END { if (value != "") print value " " ran }' "$record")
}

declare -A throughput share
input="$data/input"
for family in "${families[@]}"; do
  "$build/bench/make_cases" "$family" "$cases" "$seed" > "$input"

  # One run of each, untimed, for the answers and the peak memory.
  declare -A rss=()
  if [ "$with_reference" = 0 ]; then
    rss[reference]=-
    peak_kib "$program" --threads 1 > /dev/null
  else
    rss[reference]=$(peak_kib "$reference")
  fi
  mv "$data/out" "$data/reference.out"
  for t in "${settings[@]}"; do
    # shellcheck disable=SC2046 # the arguments are meant to split
    rss[$t]=$(peak_kib "$program" $(program_args "$t"))
    if ! cmp -s "$data/reference.out" "$data/out"; then
      echo "benchmark: $family, threads $t: the answers differ from $answers_of" >&2
      exit 1
    fi
  done

  # Each round times every command once, so the programs' runs alternate and
  # a slower spell of the machine falls on all of them alike.
  commands=()
  [ "$with_reference" = 0 ] ||
    commands+=(-n reference "$(printf '%q < %q > %q' "$reference" "$input" "$data/timed.out")")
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

  for t in $share_threads; do
    measure_share "$t" file
    measure_share "$t" pipe
  done

  for t in "${settings[@]}"; do
    throughput[$family,$t]=$(awk -v n="$cases" -v p="${median[threads=$t]}" 'BEGIN { print (p > 0 ? n / p : 0) }')
  done
  for t in $threads; do
    awk -v f="$family" -v t="$t" -v n="$cases" -v r="${median[reference]:-0}" -v p="${median[threads=$t]}" \
        -v mr="${rss[reference]}" -v mp="${rss[$t]}" '
      BEGIN {
        # A run too short for the clock (a smoke run) shows as "-".
        rate_r = r > 0 ? sprintf("%.0f", n / r) : "-"
        rate_p = p > 0 ? sprintf("%.0f", n / p) : "-"
        ratio = r > 0 && p > 0 ? sprintf("%.1fx", r / p) : "-"
        printf "%-14s %8s %14s %16s %8s %13s %10d\n", f, t, rate_r, rate_p, ratio, mr, mp
      }'
  done
done

{
  echo "# threads ${families[*]}"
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
# Left, throughput; right, the same as a speed-up over one thread, beside
# the line a perfect split would follow.
curves=()
speedups=()
for i in "${!families[@]}"; do
  column=$(( i + 2 ))
  style="with linespoints linewidth 2 pointtype 7 linecolor $(( i + 1 ))"
  curves+=("'$results/throughput.dat' using 1:(column($column) / 1e6) $style title '${family_title[${families[$i]}]}'")
  # A run too short for the clock has no rate: then the speed-ups show as the rates.
  one_thread=${throughput[${families[$i]},1]}
  [ "$one_thread" != 0 ] || one_thread=1
  speedups+=("'$results/throughput.dat' using 1:(column($column) / $one_thread) $style notitle")
done
gnuplot <<EOF
set terminal svg size 1200,640 dynamic noenhanced font "sans,12"
set output '$results/throughput.svg'
set multiplot layout 1,2 title "cofactor-count $(git rev-parse --short HEAD 2>/dev/null) on $cpu_model, $(nproc) CPUs\\n$cases values from a file, median of $runs runs, $(date -u +%Y-%m-%d)"
set xlabel 'threads (--threads N)'
set xrange [0.8:$threads_max + 0.2]
set xtics 1
set grid
# The same room under both panels, so that their axes line up.
set bmargin 10
set key outside below vertical maxrows 4 Left reverse
set ylabel 'million values per second'
set yrange [0:*]
plot $(IFS=,; echo "${curves[*]}")
set ylabel 'speed-up over one thread'
plot $(IFS=,; echo "${speedups[*]}"), x with lines dashtype 2 linecolor 'gray' title 'each thread a full share'
unset multiplot
EOF
if [ -n "$share_threads" ]; then
  {
    echo
    echo "busiest thread's share of the process's CPU time (1/x: at most x times faster than on one thread, on any number of CPUs);"
    echo "ran: the threads the program started, the reading thread included (small or cheap inputs start fewer)"
    printf '%-14s %8s %10s %4s %10s %4s\n' values threads "from file" ran "from pipe" ran
    for family in "${families[@]}"; do
      for t in $share_threads; do
        read -r file_share file_ran <<< "${share[$family,$t,file]:-unknown -}"
        read -r pipe_share pipe_ran <<< "${share[$family,$t,pipe]:-unknown -}"
        printf '%-14s %8s %10s %4s %10s %4s\n' "$family" "$t" "$file_share" "${file_ran:--}" "$pipe_share" "${pipe_ran:--}"
      done
    done
    if [[ " ${share[*]} " == *incomplete* ]]; then
      echo "incomplete: the program ended without its exit handlers (_exit or a signal), so nothing was recorded"
    fi
  } | tee "$results/thread_share.txt"
fi
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "results: $results/*.json (hyperfine, one file per family and round), plot: $results/throughput.svg"
[ -z "$share_threads" ] || echo "thread shares: $results/thread_share.txt, each run's thread times: $results/thread_share.*.threads*.txt"

if [ -n "${PLOT:-}" ]; then
  cp "$results/throughput.svg" "$PLOT"
  echo "plot copied to $PLOT"
fi

if [ "${SMOKE:-0}" = 1 ]; then
  "$build/bench/rule_benchmark" --benchmark_min_time=0.001 >/dev/null 2>&1
  echo "rule_benchmark: ran"
  "$build/bench/reader_benchmark" --benchmark_min_time=0.001 >/dev/null 2>&1
  echo "reader_benchmark: ran"
fi
