#include "driver/batch.h"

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
BatchOutcome read_cases(CaseReader& reader, CaseAnswerer& answers) {
    std::int64_t count_as_read = 0;
    if (!reader.read_integer(count_as_read)) {
        return reader.error() != 0 ? BatchOutcome::read_failed : BatchOutcome::completed;
    }

    // The slot keeps its value when a read fails, so a case with nothing
    // readable answers for the previous value.
    std::int64_t value = 0;
    for (std::int32_t remaining = cases_to_run(count_as_read); remaining != 0; --remaining) {
        if (!reader.read_integer(value) && reader.error() != 0) return BatchOutcome::read_failed;
        if (!answers.answer(value)) return BatchOutcome::write_failed;
    }
    return BatchOutcome::completed;
}

}  // namespace

BatchOutcome run_batch(CaseReader& reader, CaseAnswerer& answers) {
    const BatchOutcome outcome = read_cases(reader, answers);
    // The answers to values read before a read error still go out, as they
    // would have one at a time.
    if (outcome == BatchOutcome::write_failed || !answers.drain()) return BatchOutcome::write_failed;
    return outcome;
}
