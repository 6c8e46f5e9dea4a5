// The batch loop: a case count, then one answer line per case value; or,
// without the count, one answer line per value up to the end of input.
#pragma once

#include <cstdint>

#include "driver/case_answerer.h"
#include "driver/case_reader.h"
#include "driver/input_form.h"

// Maps the count as read to the number of cases to run: a negative count runs
// none, and one beyond the int32_t range runs INT32_MAX.
std::int32_t cases_to_run(std::int64_t count_as_read);

enum class BatchOutcome { completed, read_failed, write_failed, not_a_number };

// Reads the values from `reader` and gives each to `answers`. Counted: a
// missing or malformed count runs no case; a value that cannot be read
// repeats the previous one (0 before any). Values only: reading stops at the
// end of input, or with not_a_number at a token that cannot be read (the
// reader then holds it: CaseReader::unreadable_token). Otherwise only the
// source or sink failing stops the loop early. Unless a write failed, every
// answer is in the writer on return, those before a read error or a token
// included; the writer is left unflushed.
BatchOutcome run_batch(CaseReader& reader, CaseAnswerer& answers, InputForm form = InputForm::counted);
