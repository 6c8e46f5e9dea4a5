#include "driver/writing/answer_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "driver/streams/errno_of_failure.h"
#include "driver/writing/line_ends.h"

// SSE2 is part of x86-64; other CPUs format one line at a time.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Built by the compiler: no work at start-up.
constexpr std::array<AnswerWriter::ShortLine, AnswerWriter::SHORT_LINE_COUNT> AnswerWriter::SHORT_LINES = [] {
    std::array<ShortLine, SHORT_LINE_COUNT> lines{};
    int answer = 0;
    for (ShortLine& line : lines) {
        const int digits = answer >= 1000 ? 4 : answer >= 100 ? 3 : answer >= 10 ? 2 : 1;
        int rest = answer++;
        for (int i = digits - 1; i >= 0; --i, rest /= 10) line.text[i] = static_cast<char>('0' + rest % 10);
        line.text[digits] = '\n';
        line.length = static_cast<std::uint8_t>(digits + 1);
    }
    return lines;
}();

bool AnswerWriter::flush() {
    if (error_ != 0) return false;
    if (used_ == 0) return true;
    has_written_ = true;
    const std::size_t taken = sink_.write_all(buffer_, used_);
    bytes_written_ += taken;
    if (taken != used_) {
        error_ = errno_of_failure();
        taken_of_failed_block_ = taken;
        return false;
    }
    used_ = 0;
    return true;
}

std::uint64_t AnswerWriter::lines_taken_of_failed_block() const {
    return count_line_ends(buffer_, taken_of_failed_block_);
}

bool AnswerWriter::put_repeated(std::int32_t answer, std::uint64_t times) {
    char line[LONGEST_LINE];
    const std::size_t length = format_answer(answer, line);
    while (times != 0) {
        if (BUFFER_SIZE - used_ < LONGEST_LINE && !flush()) return false;
        // A line fits wherever LONGEST_LINE bytes are left, so the buffer
        // goes to the sink exactly as full as it would a line at a time.
        const std::uint64_t fit = (BUFFER_SIZE - used_ - LONGEST_LINE) / length + 1;
        const auto bytes = static_cast<std::size_t>(std::min(times, fit)) * length;
        char* const start = buffer_ + used_;
        std::memcpy(start, line, length);
        for (std::size_t filled = length; filled < bytes;) {
            const std::size_t more = std::min(filled, bytes - filled);
            std::memcpy(start + filled, start, more);
            filled += more;
        }
        used_ += bytes;
        times -= bytes / length;
    }
    return true;
}

bool AnswerWriter::put_lines(const char* lines, std::size_t size) {
    while (size != 0) {
        if (BUFFER_SIZE - used_ < LONGEST_LINE && !flush()) return false;
        // Every line that starts with LONGEST_LINE bytes left fits: up to
        // the end of the line that holds the last such start.
        const std::size_t last_start = BUFFER_SIZE - LONGEST_LINE - used_;
        std::size_t take = size;
        if (size > last_start) {
            const void* line_end = std::memchr(lines + last_start, '\n', size - last_start);
            if (line_end != nullptr) take = static_cast<std::size_t>(static_cast<const char*>(line_end) - lines) + 1;
        }
        std::memcpy(buffer_ + used_, lines, take);
        used_ += take;
        lines += take;
        size -= take;
    }
    return true;
}

std::size_t AnswerWriter::format_line(std::int32_t answer, char* out) {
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

std::size_t AnswerWriter::format_answers(const std::int32_t* answers, std::size_t count, char* out) {
    char* const start = out;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight answers narrowed to 16 bits with saturation, so that only those
    // from 0 to 9 stay from 0 to 9; each becomes its digit, then '\n', as
    // one 16-bit lane in memory order.
    const __m128i flip = _mm_set1_epi16(std::numeric_limits<std::int16_t>::min());
    const __m128i ten_flipped = _mm_add_epi16(flip, _mm_set1_epi16(10));
    const __m128i digit_and_line_end = _mm_set1_epi16('\n' << 8 | '0');
    for (; count - i >= 8; i += 8) {
        const __m128i words = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(answers + i)),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(answers + i + 4)));
        // Unsigned below 10, told by a signed comparison with the sign bits flipped.
        const __m128i one_digit = _mm_cmplt_epi16(_mm_xor_si128(words, flip), ten_flipped);
        if (_mm_movemask_epi8(one_digit) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi16(words, digit_and_line_end));
            out += 16;
        } else {
            for (std::size_t j = i; j < i + 8; ++j) out += format_answer(answers[j], out);
        }
    }
#endif
    for (; i < count; ++i) out += format_answer(answers[i], out);
    return static_cast<std::size_t>(out - start);
}
