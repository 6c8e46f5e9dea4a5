#include "driver/batch.h"

#include <algorithm>
#include <cstddef>
#include <limits>

std::int32_t cases_to_run(std::int64_t count_as_read) {
    if (count_as_read <= 0) return 0;
    if (count_as_read > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(count_as_read);
}

namespace {

// The reading rules, all here; what becomes of each value is the answerer's.
BatchOutcome read_values(CaseReader& reader, CaseAnswerer& answers, InputForm form) {
    const bool counted = form == InputForm::counted;
    std::int32_t remaining = 0;
    if (counted) {
        std::int64_t count_as_read = 0;
        if (!reader.read_integer(count_as_read)) {
            return reader.error() != 0 ? BatchOutcome::read_failed : BatchOutcome::completed;
        }
        remaining = cases_to_run(count_as_read);
    }

    // The slot keeps its value when a read fails, so a case with nothing
    // readable answers for the previous value. Without a count there is no
    // case to answer for: a failed read ends the input, or it is a token the
    // user must hear of, since stopping quietly would lose the values after
    // it without a sign to whoever joins the pieces.
    std::int64_t value = 0;
    // Plain values, nearly all there are, are read many at a time; the rest,
    // and any near the end of what has arrived, one at a time.
    constexpr std::size_t PLAIN_AT_ONCE = 64;
    std::int64_t plain[PLAIN_AT_ONCE];
    while (!counted || remaining != 0) {
        const std::size_t wanted =
            counted ? std::min(PLAIN_AT_ONCE, static_cast<std::size_t>(remaining)) : PLAIN_AT_ONCE;
        const std::size_t got = reader.read_plain_values(plain, wanted);
        if (got != 0) {
            for (std::size_t i = 0; i < got; ++i) {
                if (!answers.answer(plain[i])) return BatchOutcome::write_failed;
            }
            if (counted) remaining -= static_cast<std::int32_t>(got);
            value = plain[got - 1];
            continue;
        }
        if (counted) --remaining;
        if (!reader.read_integer(value)) {
            if (reader.error() != 0) return BatchOutcome::read_failed;
            if (!counted) return reader.stopped_at_token() ? BatchOutcome::not_a_number : BatchOutcome::completed;
            // Nothing more will be read, so this case and every one after
            // it answer for the same value: a count far beyond the values
            // would otherwise count its divisors once a case.
            if (reader.every_later_read_fails()) {
                return answers.answer_repeatedly(value, static_cast<std::uint64_t>(remaining) + 1)
                           ? BatchOutcome::completed
                           : BatchOutcome::write_failed;
            }
        }
        if (!answers.answer(value)) return BatchOutcome::write_failed;
    }
    return BatchOutcome::completed;
}

}  // namespace

BatchOutcome run_batch(CaseReader& reader, CaseAnswerer& answers, InputForm form) {
    const BatchOutcome outcome = read_values(reader, answers, form);
    // The answers to values read before a read error or a token that is not
    // a number still go out, as they would have one at a time.
    if (outcome == BatchOutcome::write_failed || !answers.drain()) return BatchOutcome::write_failed;
    return outcome;
}
