// The batch loop: a case count, then one answer line per case value; or,
// without the count, one answer line per value up to the end of input.
#pragma once

#include <cstdint>

#include "driver/case_answerer.h"
#include "driver/case_reader.h"

// Maps the count as read to the number of cases to run: a negative count runs
// none, and one beyond the int32_t range runs INT32_MAX.
std::int32_t cases_to_run(std::int64_t count_as_read);

enum class InputForm {
    // A case count, then the cases; malformed input is never an error.
    counted,
    // Values only, up to the end of input, so that any piece of the input cut
    // at white space is input too; a token that is not a number is an error.
    values_only,
};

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
