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

# 300000 values, one to three a line, of the kinds the answers vary over.
awk -v values=300000 -f "$(dirname "$0")/support/value_lines.awk" >"$work/values.txt"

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
