#!/usr/bin/env bash
# Values only, cut by GNU parallel --pipe into pieces of a few hundred KiB,
# each answered by its own run, the answers joined in order: they must be
# the bytes one run over the whole input, with a count, gives.
# Usage: tests/split_with_parallel_test.sh PROGRAM   (ctest runs it natively)
set -euo pipefail
program=$1

# scripts/test.sh installs it; a bare ctest on a machine without it skips.
if ! command -v parallel >/dev/null; then
  echo "SKIP: GNU parallel is not installed (bash scripts/install-deps.sh parallel)"
  exit 77
fi
parallel --version 2>/dev/null | grep -q '^GNU parallel' \
  || { echo "parallel is not GNU parallel (Debian package: parallel)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 300000 values, one to three a line, mostly above 10^15 where the answers
# vary, some small, negative or with a plus sign, some beyond the 64-bit
# range (they clamp). A fixed seed: a failure can be replayed.
awk -v values=300000 'BEGIN {
  srand(20261213)
  for (left = values; left > 0; left -= on_line) {
    on_line = 1 + int(rand() * 3)
    if (on_line > left) on_line = left
    line = ""
    for (i = 0; i < on_line; ++i) {
      r = rand()
      if (r < 0.6) value = sprintf("%d%012d", 1000 + int(rand() * 9223000), int(rand() * 1e12))
      else if (r < 0.7) value = sprintf("-%d%012d", 1 + int(rand() * 9300000), int(rand() * 1e12))
      else if (r < 0.85) value = sprintf("%d", int(rand() * 1e6))
      else value = sprintf("+%d000000000000000", 1 + int(rand() * 9000))
      line = line (i > 0 ? (rand() < 0.5 ? " " : "\t") : "") value
    }
    print line
  }
}' >"$work/values.txt"

{ echo 300000; cat "$work/values.txt"; } | "$program" >"$work/one_run.txt"

# --pipe cuts at line ends ("\n"), which are white space here, so every
# piece is whole values.
pieces=$(parallel --will-cite --pipe --block 256k -k wc -l <"$work/values.txt" | wc -l)
if [ "$pieces" -lt 8 ]; then
  echo "the input came in $pieces pieces; the test needs several" >&2
  exit 1
fi
parallel --will-cite --pipe --block 256k -k -j2 "$program" --no-count <"$work/values.txt" >"$work/joined.txt"

if ! cmp "$work/one_run.txt" "$work/joined.txt"; then
  echo "answers joined from $pieces pieces differ from one run's" >&2
  exit 1
fi
echo "$pieces pieces of $(wc -c <"$work/values.txt") bytes: $(wc -l <"$work/joined.txt") answers, as one run gives"
