# Prints `values` values (awk -v values=N), one to three a line: mostly
# above 10^15 where the answers vary, some small, negative or with a plus
# sign, some beyond the 64-bit range (they clamp). A fixed seed (awk -v
# seed=N, or a default): a failure can be replayed.
BEGIN {
  srand(seed == "" ? 20261213 : seed)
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
}
