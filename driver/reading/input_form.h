// Whether the input opens with a case count: the one choice that --no-count
// makes, named once for the command line, the batch and the reader.
#pragma once

enum class InputForm {
    // A case count, then the cases; malformed input is never an error.
    counted,
    // Values only, up to the end of input (--no-count), so that any piece of
    // the input cut at white space is input too; a token that is not a
    // number is an error.
    values_only,
};
