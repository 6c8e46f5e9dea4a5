// Takes the chunks' answers back in input order and writes them, applying
// what only the whole input knows: the count, the answer a failed read
// repeats across a chunk's start, where the reading stops, and the line of
// a token that is not a number.
#pragma once

#include <cstdint>

#include "driver/answer_writer.h"
#include "driver/batch.h"
#include "driver/input_chunk.h"
#include "driver/input_form.h"

class OrderedOutput {
public:
    // `cases`: those to answer (unlimited without a count). `consumed_before`:
    // the input bytes before the first chunk (the count's).
    OrderedOutput(AnswerWriter& writer, InputForm form, std::uint64_t cases, std::uint64_t consumed_before);

    // Writes the answers of the next chunk, which has been read. Returns
    // false once the batch has ended, here or before: no chunk after it is
    // wanted.
    bool take(const InputChunk& chunk);

    bool ended() const { return ended_; }
    // The batch as it ended.
    const BatchRun& run() const { return run_; }

private:
    // The answer a failed read repeats: the last written, or 0's before any.
    std::int32_t previous_answer() const;
    bool end(BatchOutcome outcome);
    // The count is reached in `chunk`, which began with `cases` cases to go.
    bool end_at_count(const InputChunk& chunk, std::uint64_t cases);

    AnswerWriter& writer_;
    const InputForm form_;
    std::uint64_t remaining_;
    std::uint64_t consumed_;  // bytes of the chunks written so far
    std::uint64_t newlines_ = 0;
    bool has_answer_ = false;
    std::int32_t last_answer_ = 0;
    bool ended_ = false;
    BatchRun run_;
};
