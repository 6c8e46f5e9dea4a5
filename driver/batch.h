// The batch loop: a case count, then one answer line per case value.
#pragma once

#include <cstdint>

#include "driver/case_answerer.h"
#include "driver/case_reader.h"

// Maps the count as read to the number of cases to run: a negative count runs
// none, and one beyond the int32_t range runs INT32_MAX.
std::int32_t cases_to_run(std::int64_t count_as_read);

enum class BatchOutcome { completed, read_failed, write_failed };

// Reads the count and the case values from `reader` and gives one value per
// case to `answers`. A missing or malformed count runs no case; a value that
// cannot be read repeats the previous one (0 before any). Malformed input is
// never an error; only the source or sink failing stops the loop early.
// Unless a write failed, every answer is in the writer on return, a read
// error's included; the writer is left unflushed.
BatchOutcome run_batch(CaseReader& reader, CaseAnswerer& answers);
