// The reading rules for the cases, written once: whoever answers a chunk
// reads it with them, and the ordered output reads one again with them to
// find where a count of cases ends in it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "driver/reading/scanf_integer_reader.h"
#include "driver/reading/input_form.h"

// Reads up to `remaining` cases from `reader`, counting them off, and gives
// each to `cases`:
//   cases.take(values, n)  n values read, in order (plain values many at once);
//   cases.repeat()         a case whose read failed but leaves later reads to
//                          go on (it consumed a sign: "--5"), which with a
//                          count answers for the previous value.
// Stops when `remaining` reaches 0 or a read fails and nothing more is read
// here: at the end of the bytes, at a read error, at a word that stops every
// later read or, values only, at any token that is not a number; the reader
// tells which. Without a count, every failed read stops.
template <typename Cases>
void read_cases(CaseReader& reader, Cases& cases, InputForm form, std::uint64_t& remaining) {
    const bool counted = form == InputForm::counted;
    // Plain values, nearly all there are, are read many at a time; the rest,
    // and any near the end of what has arrived, one at a time.
    constexpr std::size_t PLAIN_AT_ONCE = 64;
    std::int64_t values[PLAIN_AT_ONCE];
    while (remaining != 0) {
        std::size_t got = reader.read_plain_values(values, static_cast<std::size_t>(std::min<std::uint64_t>(PLAIN_AT_ONCE, remaining)));
        if (got == 0) {
            if (!reader.read_integer(values[0])) {
                if (!counted || reader.error() != 0 || reader.every_later_read_fails()) return;
                cases.repeat();
                --remaining;
                continue;
            }
            got = 1;
        }
        cases.take(values, got);
        remaining -= got;
    }
}
