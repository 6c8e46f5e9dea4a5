// The reading rules for the cases, written once: the one-thread batch reads
// the whole input with them, and each worker reads a chunk of it with them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "driver/case_reader.h"
#include "driver/input_form.h"

enum class CasesEnd {
    // `remaining` reached 0.
    all_read,
    // A read failed and nothing more is read here: at the end of the bytes,
    // at a read error, at a word that stops every later read or, values only,
    // at any token that is not a number. The reader tells which.
    read_stopped,
    // The taker asked to stop (a write failed).
    taker_stopped,
};

// Reads up to `remaining` cases from `reader`, counting them off, and gives
// each to `cases`:
//   cases.take(values, n)  n values read, in order (plain values many at once);
//   cases.repeat()         a case whose read failed but leaves later reads to
//                          go on (it consumed a sign: "--5"), which with a
//                          count answers for the previous value.
// Each returns false to stop. Without a count, every failed read stops.
template <typename Cases>
CasesEnd read_cases(CaseReader& reader, Cases& cases, InputForm form, std::uint64_t& remaining) {
    const bool counted = form == InputForm::counted;
    // Plain values, nearly all there are, are read many at a time; the rest,
    // and any near the end of what has arrived, one at a time.
    constexpr std::size_t PLAIN_AT_ONCE = 64;
    std::int64_t values[PLAIN_AT_ONCE];
    while (remaining != 0) {
        std::size_t got = reader.read_plain_values(values, static_cast<std::size_t>(std::min<std::uint64_t>(PLAIN_AT_ONCE, remaining)));
        if (got == 0) {
            if (!reader.read_integer(values[0])) {
                if (!counted || reader.error() != 0 || reader.every_later_read_fails()) return CasesEnd::read_stopped;
                if (!cases.repeat()) return CasesEnd::taker_stopped;
                --remaining;
                continue;
            }
            got = 1;
        }
        if (!cases.take(values, got)) return CasesEnd::taker_stopped;
        remaining -= got;
    }
    return CasesEnd::all_read;
}
