#include "driver/pipeline/chunk_answering.h"

#include <algorithm>
#include <cstring>

#include "driver/writing/answer_writer.h"
#include "driver/reading/scanf_integer_reader.h"
#include "driver/reading/read_cases.h"
#include "driver/writing/line_ends.h"
#include <cofactor-count/divisor_rule.h>

namespace {

// The cases of one chunk as they are read: values gather in a small block,
// answered together (the rule tells small values from large ones faster over
// many at once) and formatted onto the chunk's lines.
class ChunkCases {
public:
    explicit ChunkCases(InputChunk& chunk) : chunk_(chunk) {}

    void take(const std::int64_t* values, std::size_t count) {
        if (count == 0) return;
        has_value_ = true;
        last_value_ = values[count - 1];
        // Copied in runs: value by value, the count of the block, kept in
        // memory, was a chain of loads and stores through every value.
        while (count != 0) {
            const std::size_t run = std::min(count, BLOCK_VALUES - filled_);
            std::memcpy(block_ + filled_, values, run * sizeof *values);
            filled_ += run;
            values += run;
            count -= run;
            if (filled_ == BLOCK_VALUES) answer_block();
        }
    }

    // The previous value is this chunk's, or, before any, the one before
    // the chunk, which only the ordered output knows.
    void repeat() {
        if (!has_value_) {
            ++chunk_.leading_repeats;
        } else {
            add(last_value_);
        }
    }

    void finish() { answer_block(); }

private:
    static constexpr std::size_t BLOCK_VALUES = 256;

    void add(std::int64_t value) {
        has_value_ = true;
        last_value_ = value;
        block_[filled_++] = value;
        if (filled_ == BLOCK_VALUES) answer_block();
    }

    void answer_block() {
        if (filled_ == 0) return;
        cofactor_count::count_large_cofactor_divisors({block_, filled_}, {answers_, filled_});
        ByteBuffer& lines = chunk_.lines;
        lines.reserve_more(filled_ * AnswerWriter::LONGEST_LINE);
        lines.resize(lines.size() + AnswerWriter::format_answers(answers_, filled_, lines.data() + lines.size()));
        chunk_.line_count += filled_;
        chunk_.last_answer = answers_[filled_ - 1];
        filled_ = 0;
    }

    InputChunk& chunk_;
    bool has_value_ = false;
    std::int64_t last_value_ = 0;
    std::size_t filled_ = 0;
    std::int64_t block_[BLOCK_VALUES]{};
    std::int32_t answers_[BLOCK_VALUES]{};
};

// Counts the cases and nothing more.
struct CaseTally {
    void take(const std::int64_t* /*values*/, std::size_t /*count*/) {}
    void repeat() {}
};

}  // namespace

void read_chunk(InputChunk& chunk, InputForm form, std::size_t token_bytes) {
    chunk.leading_repeats = 0;
    chunk.lines.clear();
    chunk.line_count = 0;
    chunk.end = ChunkEnd::bytes_used;
    chunk.newlines = 0;
    chunk.token.clear();

    CaseReader reader(chunk.bytes.view(), chunk.ends_input ? chunk.error_at_end : 0);
    ChunkCases cases(chunk);
    std::uint64_t unlimited = UINT64_MAX;
    read_cases(reader, cases, form, unlimited);
    cases.finish();

    // The reads stopped: at the end of the bytes, or for a reason of the input's.
    if (reader.error() != 0) {
        chunk.end = ChunkEnd::read_error;
    } else if (reader.stopped_at_token()) {
        chunk.end = form == InputForm::counted ? ChunkEnd::word : ChunkEnd::not_a_number;
    }
    chunk.consumed_at_stop = reader.consumed();
    if (form == InputForm::values_only) {
        if (chunk.end == ChunkEnd::not_a_number) {
            // One more than the line ends before the token.
            chunk.token_line = count_line_ends(chunk.bytes.data(), static_cast<std::size_t>(chunk.consumed_at_stop)) + 1;
            chunk.token = reader.unreadable_token(token_bytes);
        } else {
            chunk.newlines = count_line_ends(chunk.bytes.data(), chunk.bytes.size());
        }
    }
}

std::uint64_t consumed_by_cases(const InputChunk& chunk, InputForm form, std::uint64_t cases) {
    CaseReader reader(chunk.bytes.view(), chunk.ends_input ? chunk.error_at_end : 0);
    return consumed_by_cases(reader, form, cases);
}

std::uint64_t consumed_by_cases(CaseReader& reader, InputForm form, std::uint64_t cases) {
    CaseTally tally;
    read_cases(reader, tally, form, cases);
    return reader.consumed();
}
