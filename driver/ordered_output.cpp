#include "driver/ordered_output.h"

#include <algorithm>
#include <cstring>

#include "driver/chunk_reading.h"
#include <cofactor-count/divisor_rule.h>

OrderedOutput::OrderedOutput(AnswerWriter& writer, InputForm form, std::uint64_t cases, std::uint64_t consumed_before)
    : writer_(writer), form_(form), remaining_(cases), consumed_(consumed_before) {}

std::int32_t OrderedOutput::previous_answer() const {
    return has_answer_ ? last_answer_ : cofactor_count::count_large_cofactor_divisors(0);
}

bool OrderedOutput::end(BatchOutcome outcome) {
    // After a failed write, reading is taken to have stopped where the
    // chunks whose answers all went out end.
    if (outcome == BatchOutcome::write_failed) run_.consumed = consumed_;
    run_.outcome = outcome;
    ended_ = true;
    return false;
}

bool OrderedOutput::end_at_count(const InputChunk& chunk, std::uint64_t cases) {
    run_.consumed = consumed_ + chunk.input_bytes(static_cast<std::size_t>(consumed_by_cases(chunk, form_, cases)));
    return end(BatchOutcome::completed);
}

bool OrderedOutput::take(const InputChunk& chunk) {
    if (ended_) return false;
    const std::uint64_t remaining_before = remaining_;

    const std::uint64_t repeats = std::min(chunk.leading_repeats, remaining_);
    if (repeats != 0) {
        if (!writer_.put_repeated(previous_answer(), repeats)) return end(BatchOutcome::write_failed);
        remaining_ -= repeats;
    }
    if (remaining_ == 0) return end_at_count(chunk, remaining_before);

    std::size_t bytes = chunk.lines.size();
    std::uint64_t lines = chunk.line_count;
    if (lines > remaining_) {
        // Up to the end of the last line the count wants.
        lines = remaining_;
        const char* at = chunk.lines.data();
        for (std::uint64_t line = 0; line < lines; ++line) {
            at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(chunk.lines.data() + bytes - at))) + 1;
        }
        bytes = static_cast<std::size_t>(at - chunk.lines.data());
    }
    if (bytes != 0 && !writer_.put_lines(chunk.lines.data(), bytes)) return end(BatchOutcome::write_failed);
    remaining_ -= lines;
    if (chunk.line_count != 0) {
        has_answer_ = true;
        last_answer_ = chunk.last_answer;
    }
    if (remaining_ == 0) return end_at_count(chunk, remaining_before);

    switch (chunk.end) {
        case ChunkEnd::bytes_used:
            consumed_ += chunk.input_bytes(chunk.bytes.size());
            newlines_ += chunk.newlines;
            if (chunk.ends_input) {
                // Every case left repeats the last answer, as every read
                // at the end of input fails.
                run_.consumed = consumed_;
                if (form_ == InputForm::counted && !writer_.put_repeated(previous_answer(), remaining_)) {
                    return end(BatchOutcome::write_failed);
                }
                return end(BatchOutcome::completed);
            }
            // The reading thread waits for input after this chunk: what is
            // answered goes out now.
            if (chunk.flush_after && !writer_.flush()) return end(BatchOutcome::write_failed);
            return true;
        case ChunkEnd::word:
            run_.consumed = consumed_ + chunk.input_bytes(static_cast<std::size_t>(chunk.consumed_at_stop));
            if (!writer_.put_repeated(previous_answer(), remaining_)) return end(BatchOutcome::write_failed);
            return end(BatchOutcome::completed);
        case ChunkEnd::not_a_number:
            run_.consumed = consumed_ + chunk.input_bytes(static_cast<std::size_t>(chunk.consumed_at_stop));
            run_.token_line = newlines_ + chunk.token_line;
            run_.token = chunk.token;
            return end(BatchOutcome::not_a_number);
        case ChunkEnd::read_error:
            run_.consumed = consumed_ + chunk.input_bytes(static_cast<std::size_t>(chunk.consumed_at_stop));
            run_.read_error = chunk.error_at_end;
            return end(BatchOutcome::read_failed);
    }
    return true;
}
