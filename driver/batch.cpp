#include "driver/batch.h"

#include <limits>

#include "rule/divisor_rule.h"

std::int32_t cases_to_run(std::int64_t count_as_read) {
    if (count_as_read <= 0) return 0;
    if (count_as_read > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(count_as_read);
}

BatchOutcome run_batch(CaseReader& reader, AnswerWriter& writer, InputForm form) {
    const bool counted = form == InputForm::counted;
    std::int32_t remaining = 0;
    if (counted) {
        std::int64_t count_as_read = 0;
        if (!reader.read_integer(count_as_read)) {
            return reader.error() != 0 ? BatchOutcome::read_failed : BatchOutcome::completed;
        }
        remaining = cases_to_run(count_as_read);
    }

    // Reading is sequential and stays here; answering a value is the one
    // step that needs nothing but the value, and the only one to move if
    // cases are ever answered elsewhere.
    const auto answer = [&writer](std::int64_t case_value) {
        return writer.put(count_large_cofactor_divisors(case_value));
    };

    // The slot keeps its value when a read fails, so a case with nothing
    // readable answers for the previous value. Without a count there is no
    // case to answer for: a failed read ends the input, or it is a token the
    // user must hear of, since stopping quietly would lose the values after
    // it without a sign to whoever joins the pieces.
    std::int64_t value = 0;
    while (!counted || remaining-- != 0) {
        if (!reader.read_integer(value)) {
            if (reader.error() != 0) return BatchOutcome::read_failed;
            if (!counted) return reader.stopped_at_token() ? BatchOutcome::not_a_number : BatchOutcome::completed;
        }
        if (!answer(value)) return BatchOutcome::write_failed;
    }
    return BatchOutcome::completed;
}
