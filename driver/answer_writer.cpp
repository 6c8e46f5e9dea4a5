/*
 * Formats answers as decimal lines and flushes the buffer to the sink, refusing once a write has
 * failed.
 */
#include "driver/answer_writer.h"

#include <cerrno>

bool AnswerWriter::flush() {
    if (error_ != 0) return false;
    if (used_ == 0) return true;
    has_written_ = true;
    if (!sink_.write_all(buffer_, used_)) {
        // Never 0, or the next flush would try to write again.
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    used_ = 0;
    return true;
}

std::size_t AnswerWriter::format_line(std::int32_t answer, char* out) {
    // Fits 2147483648, the largest magnitude; digits arrive lowest first, so 120 is stored as 021
    // and copied out backwards.
    char digits[10];
    std::size_t count = 0;
    // Work on the unsigned magnitude so INT32_MIN needs no special case.
    std::uint32_t magnitude = answer < 0 ? 0u - static_cast<std::uint32_t>(answer)
                                         : static_cast<std::uint32_t>(answer);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);

    char* p = out;
    if (answer < 0) *p++ = '-';
    while (count > 0) *p++ = digits[--count];
    *p++ = '\n';
    return static_cast<std::size_t>(p - out);
}
