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

BatchOutcome run_batch(CaseReader& reader, AnswerWriter& writer) {
    std::int64_t count_as_read = 0;
    if (!reader.read_integer(count_as_read)) {
        return reader.error() != 0 ? BatchOutcome::read_failed : BatchOutcome::completed;
    }

    // Reading is sequential and stays here; answering a value is the one
    // step that needs nothing but the value, and the only one to move if
    // cases are ever answered elsewhere.
    const auto answer = [&writer](std::int64_t case_value) {
        return writer.put(count_large_cofactor_divisors(case_value));
    };

    // The slot keeps its value when a read fails, so a case with nothing
    // readable answers for the previous value.
    std::int64_t value = 0;
    for (std::int32_t remaining = cases_to_run(count_as_read); remaining != 0; --remaining) {
        if (!reader.read_integer(value) && reader.error() != 0) return BatchOutcome::read_failed;
        if (!answer(value)) return BatchOutcome::write_failed;
    }
    return BatchOutcome::completed;
}
