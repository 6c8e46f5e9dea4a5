/*
 * Writes the answers of chunks handed over in input order, and tracks which input position matches
 * the output that has really gone out. Each chunk's repeated answers are written first, then its
 * ready-made lines, and then the way the chunk ended decides whether the batch goes on. Counters
 * for input, newlines and the last answer carry over between chunks, so the order of calls
 * matters. When a write fails, the number of bytes written is turned back into a number of cases
 * and so into an input position. The final call flushes what is still buffered, which can itself
 * change the outcome to a failed write.
 */
#include "driver/ordered_output.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "driver/chunk_reading.h"
#include "driver/line_ends.h"
#include "driver/white_space_and_digits.h"
#include <cofactor-count/divisor_rule.h>

namespace {

std::size_t line_length(std::int32_t answer) {
    char line[AnswerWriter::LONGEST_LINE];
    return AnswerWriter::format_answer(answer, line);
}

}  // namespace

OrderedOutput::OrderedOutput(AnswerWriter& writer, InputForm form, std::uint64_t cases, std::uint64_t consumed_before)
    : writer_(writer),
      form_(form),
      remaining_(cases),
      consumed_(consumed_before),
      consumed_after_last_case_(consumed_before) {
    // No answer out yet: the next reader starts after the count.
    written_.consumed = consumed_before;
}

std::int32_t OrderedOutput::previous_answer() const {
    return has_answer_ ? last_answer_ : cofactor_count::count_large_cofactor_divisors(0);
}

bool OrderedOutput::put_repeated(std::int32_t answer, std::uint64_t times) {
    // Counts what is handed to the writer, which can be ahead of writer_.bytes_written() while
    // answers are buffered.
    output_bytes_ += times * line_length(answer);
    return writer_.put_repeated(answer, times);
}

bool OrderedOutput::put_lines(const char* lines, std::size_t size) {
    output_bytes_ += size;
    return writer_.put_lines(lines, size);
}

bool OrderedOutput::end(BatchOutcome outcome) {
    run_.outcome = outcome;
    // The false returned here lets take_lines() end the batch and tell its caller in one
    // statement.
    ended_ = true;
    return false;
}

bool OrderedOutput::end_at_count(const InputChunk& chunk, std::uint64_t cases) {
    // consumed_ is still the chunk's start here, and `cases` is the count before its repeats were
    // taken off, so both measure from the same place.
    run_.consumed = consumed_ + chunk.input_bytes(static_cast<std::size_t>(consumed_by_cases(chunk, form_, cases)));
    return end(BatchOutcome::completed);
}

// Finds the input position behind the first `bytes` of a chunk's output. With 3 repeats of a
// 2-byte line, 5 bytes hold 5 / 2 = 2 whole cases; 9 bytes hold the 3 repeats plus the line ends
// in the next 3 bytes. Past the lines come answers repeated at a stop, and the maximum stands for
// all the cases.
std::uint64_t OrderedOutput::consumed_by_output(const InputChunk& chunk, const ChunkOutput& output,
                                                std::uint64_t bytes) const {
    std::uint64_t cases = std::numeric_limits<std::uint64_t>::max();  // into the cases left at a stop
    const std::uint64_t repeat_bytes = output.repeats * output.repeat_line;
    if (bytes <= repeat_bytes) {
        cases = bytes / output.repeat_line;
    } else if (bytes - repeat_bytes <= output.line_bytes) {
        const char* const lines = chunk.lines.data();
        cases = output.repeats + count_line_ends(lines, static_cast<std::size_t>(bytes - repeat_bytes));
    }
    return output.input_start + chunk.input_bytes(static_cast<std::size_t>(consumed_by_cases(chunk, form_, cases)));
}

void OrderedOutput::note_written(const InputChunk& chunk) {
    const std::uint64_t sunk = writer_.bytes_written();
    if (sunk == written_.output_end) return;
    written_.output_end = sunk;
    written_.chunk = nullptr;
    if (sunk == current_.output_start) {
        written_.consumed = current_.consumed_after_last_case_before;
    } else if (sunk == output_bytes_ && !current_.taking) {
        // Valid only once take() has cleared `taking`: until then consumed_after_last_case_ still
        // belongs to the chunk before.
        written_.consumed = consumed_after_last_case_;
    } else {
        // Part-way through the chunk's lines: only reading it again tells
        // where their cases end.
        written_.chunk = &chunk;
        // Only the chunk's address is kept beside this copy, so its contents must still be there
        // if a later write fails.
        written_.output = current_;
    }
}

bool OrderedOutput::failed_write(const InputChunk* chunk) {
    if (chunk != nullptr) note_written(*chunk);
    // Just after the last case whose answer went out: the next reader of a
    // file finds every case not answered.
    run_.consumed = written_.chunk == nullptr
                        ? written_.consumed
                        : consumed_by_output(*written_.chunk, written_.output,
                                             writer_.bytes_written() - written_.output.output_start);
    return end(BatchOutcome::write_failed);
}

const BatchRun& OrderedOutput::finish() {
    // After a failed write the consumed position is already settled, so nothing more is flushed.
    if (run_.outcome != BatchOutcome::write_failed && !writer_.flush()) failed_write(nullptr);
    return run_;
}

bool OrderedOutput::take(const InputChunk& chunk) {
    if (ended_) return false;
    // Recorded before take_lines() moves the counters, since a write failing midway needs the
    // values from the chunk's start.
    current_ = ChunkOutput{};
    current_.output_start = output_bytes_;
    current_.input_start = consumed_;
    current_.consumed_after_last_case_before = consumed_after_last_case_;
    current_.taking = true;
    const bool more = take_lines(chunk);
    if (run_.outcome == BatchOutcome::write_failed) return false;
    current_.taking = false;
    if (ended_) {
        consumed_after_last_case_ = run_.consumed;
    } else if (chunk.leading_repeats != 0 || chunk.line_count != 0) {
        // The last case ends where the white space after it starts.
        std::size_t end = chunk.bytes.size();
        while (end != 0 && is_white_space(chunk.bytes.data()[end - 1])) --end;
        consumed_after_last_case_ = current_.input_start + chunk.input_bytes(end);
    }
    note_written(chunk);
    return more;
}

bool OrderedOutput::take_lines(const InputChunk& chunk) {
    const std::uint64_t remaining_before = remaining_;

    const std::uint64_t repeats = std::min(chunk.leading_repeats, remaining_);
    if (repeats != 0) {
        // Set before the write, because failed_write() reads current_ to place the failure.
        current_.repeats = repeats;
        current_.repeat_line = line_length(previous_answer());
        if (!put_repeated(previous_answer(), repeats)) return failed_write(&chunk);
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
            // Each pass lands just after one newline: for 2 lines of "1\n0\n3\n", `at` moves to 2
            // and then 4, so 4 bytes are written.
            at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(chunk.lines.data() + bytes - at))) + 1;
        }
        bytes = static_cast<std::size_t>(at - chunk.lines.data());
    }
    current_.line_bytes = bytes;
    if (bytes != 0 && !put_lines(chunk.lines.data(), bytes)) return failed_write(&chunk);
    remaining_ -= lines;
    if (chunk.line_count != 0) {
        has_answer_ = true;
        // If the count cut the lines short this is not the last answer written, but remaining_ is
        // then 0 and nothing repeats it.
        last_answer_ = chunk.last_answer;
    }
    if (remaining_ == 0) return end_at_count(chunk, remaining_before);

    switch (chunk.end) {
        case ChunkEnd::bytes_used:
            // The other ends finish the batch, so only this one moves the running totals on.
            consumed_ += chunk.input_bytes(chunk.bytes.size());
            newlines_ += chunk.newlines;
            if (chunk.ends_input) {
                // Every case left repeats the last answer, as every read
                // at the end of input fails.
                run_.consumed = consumed_;
                // Without a count there is no number of cases to fill up to, so nothing is
                // repeated.
                if (form_ == InputForm::counted && !put_repeated(previous_answer(), remaining_)) {
                    return failed_write(&chunk);
                }
                return end(BatchOutcome::completed);
            }
            // The reading thread waits for input after this chunk: what is
            // answered goes out now.
            if (chunk.flush_after && !writer_.flush()) return failed_write(&chunk);
            return true;
        case ChunkEnd::word:
            run_.consumed = consumed_ + chunk.input_bytes(static_cast<std::size_t>(chunk.consumed_at_stop));
            // If this write fails, failed_write() replaces the position just set with that of the
            // last answer out.
            if (!put_repeated(previous_answer(), remaining_)) return failed_write(&chunk);
            return end(BatchOutcome::completed);
        case ChunkEnd::not_a_number:
            run_.consumed = consumed_ + chunk.input_bytes(static_cast<std::size_t>(chunk.consumed_at_stop));
            // The chunk counts lines from its own start: 10 newlines before it and a token_line of
            // 3 give 13.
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
