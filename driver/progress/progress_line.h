// The text of one --progress line, from figures alone: no clock, no
// streams, so that every number on it can be checked from a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

// Where standard input stands in a regular file, and how long the file is.
struct InputFileExtent {
    std::uint64_t position = 0;
    std::uint64_t size = 0;
};

struct ProgressFigures {
    std::uint64_t values = 0;  // answers written out
    std::uint64_t bytes = 0;   // bytes of input read
    double seconds = 0;        // since the run began
    // For input from a regular file: where the run began in it, and where it
    // stands now. The run may begin partway (a second batch in one file).
    std::optional<InputFileExtent> input_at_start;
    std::optional<InputFileExtent> input_now;
};

// An update, or with `final` the line a run ends with:
//   V values, B read, R values/s, S/s[, P%[, T left]]
//   V values, B read in E, R values/s, S/s[, P%]
// V is exact; B and S in B, KiB, MiB, GiB or TiB; R with k, M or G; P the
// share of the file read, rounded down; T and E as M:SS or H:MM:SS, E with
// tenths. Without a line end.
// At most `width` characters: the figures least worth a look go first, in
// the order S/s, B read, R values/s, T left or in E, P%, so that on a narrow
// terminal what is left still fits one line; V alone is cut to the width.
std::string progress_line(const ProgressFigures& figures, bool final,
                          std::size_t width = std::numeric_limits<std::size_t>::max());
