// Reads from a CaseReader the way the reading rules do (read_cases), for
// tests that hold the reader to scanf: plain values many at a time,
// anything else one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "driver/reading/scanf_integer_reader.h"

// The outcomes of the reader's next step: up to `at_once` plain values read
// together, or, where read_plain_values takes none, one read_integer (no
// value when it fails).
inline std::vector<std::optional<std::int64_t>> next_reads_as_batch(CaseReader& reader, std::size_t at_once) {
    std::vector<std::int64_t> plain(at_once);
    const std::size_t got = reader.read_plain_values(plain.data(), at_once);
    if (got != 0) return {plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(got)};
    std::int64_t value = 0;
    return {reader.read_integer(value) ? std::optional<std::int64_t>(value) : std::nullopt};
}
