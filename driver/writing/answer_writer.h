// Collects answer lines ("%d\n") in a buffer of its own and hands them to the
// output sink in large blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/streams/byte_channels.h"

class AnswerWriter {
public:
    static constexpr std::size_t BUFFER_SIZE = std::size_t{1} << 16;

    explicit AnswerWriter(OutputSink& sink) : sink_(sink) {}
    AnswerWriter(const AnswerWriter&) = delete;
    AnswerWriter& operator=(const AnswerWriter&) = delete;

    // The buffer goes to the sink as a block once fewer than LONGEST_LINE
    // bytes are left in it, whichever of these appended the lines: the
    // blocks depend only on the bytes, so that a sink failing part-way sees
    // the same ones however the lines came. Each returns false if a block
    // had to be written and that failed; error() then holds errno.

    // Appends the answer's line `times` times; copies fill the buffer a
    // doubling at a time.
    bool put_repeated(std::int32_t answer, std::uint64_t times);

    // Appends answer lines formatted elsewhere (format_answer).
    bool put_lines(const char* lines, std::size_t size);

    // Hands every pending byte to the sink. Returns false on error.
    bool flush();

    bool has_written() const { return has_written_; }
    // The bytes the sink has taken: the blocks it took whole, then, once a
    // write failed, the part of that block it took.
    std::uint64_t bytes_written() const { return bytes_written_; }
    // The bytes of the block whose write failed that the sink took before
    // it failed, and the answer lines they end; 0 while no write failed.
    std::size_t bytes_taken_of_failed_block() const { return taken_of_failed_block_; }
    std::uint64_t lines_taken_of_failed_block() const;
    int error() const { return error_; }

    static constexpr std::size_t LONGEST_LINE = 12;  // "-2147483648\n"

    // Writes the answer's line at `out`, which has room for LONGEST_LINE
    // bytes, and returns its length.
    static std::size_t format_answer(std::int32_t answer, char* out) {
        return static_cast<std::uint32_t>(answer) < SHORT_LINE_COUNT ? copy_short_line(answer, out)
                                                                     : format_line(answer, out);
    }

    // Writes the lines of `count` answers at `out`, which has room for
    // LONGEST_LINE bytes an answer, and returns their length. Nearly every
    // answer is a single digit (0 or 1 for every value at or below 10^15):
    // eight such lines, a digit and a line end each, are one 16-byte store,
    // with no line's place waiting on the length of the line before.
    static std::size_t format_answers(const std::int32_t* answers, std::size_t count, char* out);

private:

    // Answers below 10000 (all the rule gives) are copied from a table of
    // ready lines: one store of eight bytes, of which the line's length
    // counts. Inline, with the table's address known, a line costs a load,
    // a store and an add.
    static constexpr std::uint32_t SHORT_LINE_COUNT = 10000;
    struct ShortLine {
        char text[7];  // up to four digits and a line end, zero-padded
        std::uint8_t length;
    };
    static const std::array<ShortLine, SHORT_LINE_COUNT> SHORT_LINES;
    static std::size_t copy_short_line(std::int32_t answer, char* out) {
        const ShortLine& line = SHORT_LINES[static_cast<std::size_t>(answer)];
        std::memcpy(out, &line, sizeof line);  // LONGEST_LINE leaves room for all eight
        return line.length;
    }
    static std::size_t format_line(std::int32_t answer, char* out);

    OutputSink& sink_;
    std::size_t used_ = 0;
    bool has_written_ = false;
    std::uint64_t bytes_written_ = 0;
    std::size_t taken_of_failed_block_ = 0;  // the first bytes of buffer_, after a failed write
    int error_ = 0;
    char buffer_[BUFFER_SIZE]{};
};
