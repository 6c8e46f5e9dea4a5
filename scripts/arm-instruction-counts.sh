#!/usr/bin/env bash
# Counts the instructions the 64-bit Arm program executes per value, kernel
# by kernel, under qemu-aarch64: where no Arm machine is at hand to time it,
# the count is what can be compared. qemu logs each block of instructions it
# translates (in_asm) and each time it enters one (exec, with nochain so that
# no entry goes unlogged); the sum over the entries of each block's length is
# the count. Per value, on --threads 1:
#   read and write  the floor family (values at or below 10^15: no rule),
#                   less an input of no values (start-up and exit)
#   rule            a family less the floor family of the same digits
# A count says nothing of how many instructions an Arm core retires per cycle.
#
# Usage: scripts/arm-instruction-counts.sh [CASES [SEED]]
#   CASES  values per input (default 2000)
#   SEED   for the generated values (default 1)
# Environment:
#   BUILD_DIR  native build tree for the value generator (default build-bench)
#   ARM_BUILD_DIR  the 64-bit Arm build (default BUILD_DIR/cross/linux-aarch64)
set -euo pipefail
cd "$(dirname "$0")/.."

cases=${1:-2000}
seed=${2:-1}
[[ $cases =~ ^[1-9][0-9]*$ ]] || { echo "arm-instruction-counts: CASES must be a positive number" >&2; exit 2; }

bash scripts/install-deps.sh g++ cmake make libgtest-dev libbenchmark-dev g++-aarch64-linux-gnu qemu-user

build=${BUILD_DIR:-build-bench}
arm=${ARM_BUILD_DIR:-$build/cross/linux-aarch64}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCOFACTOR_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j2 --target make_cases >/dev/null
cmake -S . -B "$arm" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$arm" -j2 --target cofactor-count >/dev/null

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
families=(uniform_large uniform smooth floor)
for family in "${families[@]}"; do
  "$build/bench/make_cases" "$family" "$cases" "$seed" >"$data/$family"
done
echo 0 >"$data/none"

# Instructions executed by one run of the Arm program on INPUT with KERNEL.
executed() {  # executed KERNEL INPUT
  qemu-aarch64 -d in_asm,exec,nochain -D "$data/log" "$arm/cofactor-count" --threads 1 --kernel "$1" \
    <"$2" >/dev/null
  # A block translated again (after a flush) is counted afresh.
  awk '
    /^IN:/ { starting = 1; next }
    /^0x[0-9a-f]+:/ {
      if (starting) { block = substr($1, 3, length($1) - 3); sub(/^0+/, "", block); size[block] = 0; starting = 0 }
      size[block]++
      next
    }
    /^Trace / { split($4, fields, "/"); pc = fields[2]; sub(/^0+/, "", pc); total += size[pc] }
    END { printf "%.0f\n", total }
  ' "$data/log"
}

per_value() {  # per_value TOTAL BASELINE
  awk -v total="$1" -v baseline="$2" -v cases="$cases" 'BEGIN { print (total - baseline) / cases }'
}

kernels=$(qemu-aarch64 "$arm/cofactor-count" --help | sed -n 's/^Rule kernels this CPU runs: //p' | tr -d ',')
printf '%-10s %16s' kernel "read and write"
for family in "${families[@]::${#families[@]}-1}"; do printf ' %16s' "$family"; done
printf '   (instructions per value, %s values, seed %s)\n' "$cases" "$seed"
for kernel in $kernels; do
  none=$(executed "$kernel" "$data/none")
  floor=$(executed "$kernel" "$data/floor")
  printf '%-10s %16.1f' "$kernel" "$(per_value "$floor" "$none")"
  for family in "${families[@]::${#families[@]}-1}"; do
    printf ' %16.1f' "$(per_value "$(executed "$kernel" "$data/$family")" "$floor")"
  done
  printf '\n'
done
