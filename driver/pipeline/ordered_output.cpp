#include "driver/pipeline/ordered_output.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <new>

#include "driver/reading/scanf_integer_reader.h"
#include "driver/pipeline/chunk_answering.h"
#include "driver/writing/line_ends.h"
#include "driver/reading/white_space_and_digits.h"
#include <cofactor-count/divisor_rule.h>

namespace {

std::size_t line_length(std::int32_t answer) {
    char line[AnswerWriter::LONGEST_LINE];
    return AnswerWriter::format_answer(answer, line);
}

// A file read again from an offset on, where its bytes lie, leaving where
// its own reads stand unchanged.
class FileFromOffset final : public InputSource {
public:
    FileFromOffset(InputSource& file, std::uint64_t offset) : file_(file), offset_(offset) {}
    std::ptrdiff_t read_some(char* buffer, std::size_t capacity) override {
        const std::ptrdiff_t got = file_.read_at(buffer, capacity, offset_);
        if (got > 0) offset_ += static_cast<std::uint64_t>(got);
        return got;
    }
    bool read_may_wait(char* /*buffer*/, std::size_t /*capacity*/) override { return false; }

private:
    InputSource& file_;
    std::uint64_t offset_;
};

}  // namespace

OrderedOutput::OrderedOutput(AnswerWriter& writer, InputForm form, std::uint64_t cases, std::uint64_t consumed_before,
                             InputSource& input, std::uint64_t input_offset)
    : writer_(writer),
      form_(form),
      input_(input),
      input_offset_(input_offset),
      remaining_(cases),
      // No answer out yet: the next reader starts after the count.
      consumed_{.taken = consumed_before, .after_last_case = consumed_before, .written = consumed_before} {}

std::int32_t OrderedOutput::previous_answer() const {
    return has_answer_ ? last_answer_ : cofactor_count::count_large_cofactor_divisors(0);
}

bool OrderedOutput::put_repeated(std::int32_t answer, std::uint64_t times) {
    output_bytes_ += times * line_length(answer);
    return writer_.put_repeated(answer, times);
}

bool OrderedOutput::put_lines(const char* lines, std::size_t size) {
    output_bytes_ += size;
    return writer_.put_lines(lines, size);
}

bool OrderedOutput::end(BatchOutcome outcome) {
    run_.outcome = outcome;
    ended_ = true;
    return false;
}

bool OrderedOutput::end_at_count(const InputChunk& chunk, std::uint64_t cases) {
    run_.consumed = consumed_.into(chunk, consumed_by_cases(chunk, form_, cases));
    return end(BatchOutcome::completed);
}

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
    const std::uint64_t sunk = bytes_in_whole_blocks();
    if (sunk == written_.output_end) return;
    written_.output_end = sunk;
    written_.chunk = nullptr;
    if (sunk == current_.output_start) {
        consumed_.written = current_.consumed_after_last_case_before;
    } else if (sunk == output_bytes_ && !current_.taking) {
        consumed_.written = consumed_.after_last_case;
    } else {
        // Part-way through the chunk's lines: only reading it again tells
        // where their cases end.
        written_.chunk = &chunk;
        written_.output = current_;
    }
}

bool OrderedOutput::failed_write(const InputChunk* chunk) {
    if (chunk != nullptr) note_written(*chunk);
    // Just after the last case whose answer went out whole: the next reader
    // of a file finds every case not answered, and none that was.
    const std::uint64_t after_whole_blocks =
        written_.chunk == nullptr
            ? consumed_.written
            : consumed_by_output(*written_.chunk, written_.output, bytes_in_whole_blocks() - written_.output.output_start);
    run_.consumed = consumed_by_failed_block(chunk, after_whole_blocks);
    return end(BatchOutcome::write_failed);
}

std::uint64_t OrderedOutput::consumed_by_failed_block(const InputChunk* chunk, std::uint64_t consumed) const {
    const std::uint64_t cases = writer_.lines_taken_of_failed_block();
    if (cases == 0) return consumed;
    // Blocks end at line ends: the cases whose lines the failed write took
    // follow the case at `consumed`. Their chunks may be long gone, and
    // their bytes in use again: a file is read again where they lie.
    if (input_.reads_at_offsets()) return consumed_read_again(consumed, cases);
    // Elsewhere only the next reader of a file can tell, and there is none:
    // read again the chunk being taken or the one kept, should the bytes
    // taken end in either, or else leave the end of the blocks taken whole.
    const std::uint64_t sunk = writer_.bytes_written();
    if (chunk != nullptr && sunk > current_.output_start) {
        return consumed_by_output(*chunk, current_, sunk - current_.output_start);
    }
    const ChunkOutput& kept = written_.output;
    if (written_.chunk != nullptr &&
        sunk - kept.output_start <= kept.repeats * kept.repeat_line + kept.line_bytes) {
        return consumed_by_output(*written_.chunk, kept, sunk - kept.output_start);
    }
    return consumed;
}

std::uint64_t OrderedOutput::consumed_read_again(std::uint64_t consumed, std::uint64_t cases) const {
    try {
        FileFromOffset file(input_, input_offset_ + consumed);
        CaseReader reader(file);
        return consumed + consumed_by_cases(reader, form_, cases);
    } catch (const std::bad_alloc&) {
        // No memory to read with: the end of the blocks taken whole, which
        // hands the next reader some cases answered, but skips none.
        return consumed;
    }
}

const BatchRun& OrderedOutput::finish() {
    if (run_.outcome != BatchOutcome::write_failed && !writer_.flush()) failed_write(nullptr);
    return run_;
}

const BatchRun& OrderedOutput::finish_out_of_memory() {
    if (run_.outcome != BatchOutcome::write_failed) {
        // Where the batch ended, if it did before the memory ran out, or
        // else after the last case handed on. A failed write reads the file
        // again only while memory lasts (consumed_read_again).
        if (writer_.flush()) {
            run_.consumed = consumed_.after_last_case;
        } else {
            failed_write(nullptr);
        }
    }
    // The failure to report, whatever else failed.
    run_.outcome = BatchOutcome::out_of_memory;
    return run_;
}

bool OrderedOutput::take(const InputChunk& chunk) {
    if (ended_) return false;
    current_ = ChunkOutput{};
    current_.output_start = output_bytes_;
    current_.input_start = consumed_.taken;
    current_.consumed_after_last_case_before = consumed_.after_last_case;
    current_.taking = true;
    const bool more = take_lines(chunk);
    if (run_.outcome == BatchOutcome::write_failed) return false;
    current_.taking = false;
    if (ended_) {
        consumed_.after_last_case = run_.consumed;
    } else if (chunk.leading_repeats != 0 || chunk.line_count != 0) {
        // The last case ends where the white space after it starts.
        std::size_t end = chunk.bytes.size();
        while (end != 0 && is_white_space(chunk.bytes.data()[end - 1])) --end;
        consumed_.after_last_case = current_.input_start + chunk.input_bytes(end);
    }
    note_written(chunk);
    if (!ended_) consumed_.check();
    assert(written_.output_end <= output_bytes_);
    return more;
}

bool OrderedOutput::take_lines(const InputChunk& chunk) {
    const std::uint64_t remaining_before = remaining_;

    const std::uint64_t repeats = std::min(chunk.leading_repeats, remaining_);
    if (repeats != 0) {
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
            at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(chunk.lines.data() + bytes - at))) + 1;
        }
        bytes = static_cast<std::size_t>(at - chunk.lines.data());
    }
    current_.line_bytes = bytes;
    if (bytes != 0 && !put_lines(chunk.lines.data(), bytes)) return failed_write(&chunk);
    remaining_ -= lines;
    if (chunk.line_count != 0) {
        has_answer_ = true;
        last_answer_ = chunk.last_answer;
    }
    if (remaining_ == 0) return end_at_count(chunk, remaining_before);

    switch (chunk.end) {
        case ChunkEnd::bytes_used:
            consumed_.taken = consumed_.into(chunk, chunk.bytes.size());
            newlines_ += chunk.newlines;
            if (chunk.ends_input) {
                // Every case left repeats the last answer, as every read
                // at the end of input fails.
                run_.consumed = consumed_.taken;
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
            run_.consumed = consumed_.into(chunk, chunk.consumed_at_stop);
            if (!put_repeated(previous_answer(), remaining_)) return failed_write(&chunk);
            return end(BatchOutcome::completed);
        case ChunkEnd::not_a_number:
            run_.consumed = consumed_.into(chunk, chunk.consumed_at_stop);
            run_.token_line = newlines_ + chunk.token_line;
            run_.token = chunk.token;
            return end(BatchOutcome::not_a_number);
        case ChunkEnd::read_error:
            run_.consumed = consumed_.into(chunk, chunk.consumed_at_stop);
            run_.read_error = chunk.error_at_end;
            return end(BatchOutcome::read_failed);
    }
    return true;
}
