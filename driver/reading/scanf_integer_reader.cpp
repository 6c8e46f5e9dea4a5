#include "driver/reading/scanf_integer_reader.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "driver/streams/errno_of_failure.h"
#include "driver/reading/plain_values.h"
#include "driver/reading/white_space_and_digits.h"

// SSE2 is part of x86-64, so using it needs no check at start-up; 32-bit
// x86 builds without it, and other CPUs, keep the word-at-a-time path alone.
#if COFACTOR_PLAIN_SSE2
#include <emmintrin.h>
#endif

namespace {

// Magnitudes are pinned just above 2^63, which is all the clamping needs
// to know.
constexpr std::uint64_t MAGNITUDE_CAP = INT64_BOUND + 1;

// Eight bytes at a time, first byte lowest ("SWAR": SIMD within a register).
std::uint64_t load_eight(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

constexpr std::uint64_t repeat_byte(std::uint8_t byte) { return 0x0101010101010101ULL * byte; }

#if !COFACTOR_PLAIN_SSE2
// How many of the eight bytes, from the first, are decimal digits. A byte is
// a digit when its high nibble is 3 and its low nibble plus 6 stays below 16;
// neither test can carry into the next byte.
int leading_digit_count(std::uint64_t word) {
    const std::uint64_t high_nibble_off = (word & repeat_byte(0xF0)) ^ repeat_byte(0x30);
    const std::uint64_t low_nibble_over = ((word & repeat_byte(0x0F)) + repeat_byte(0x06)) & repeat_byte(0xF0);
    const std::uint64_t not_digit = high_nibble_off | low_nibble_over;  // only bits 4-7 of each byte
    const std::uint64_t marks = (not_digit | not_digit << 1 | not_digit << 2 | not_digit << 3) & repeat_byte(0x80);
    return marks == 0 ? 8 : std::countr_zero(marks) / 8;
}
#endif

// The value of the first `digits` bytes (1 to 8, all digits) of `word`.
std::uint64_t digits_value(std::uint64_t word, int digits) {
    // Shift the digits to the top so the bytes below act as leading zeros,
    // then combine neighbours pairwise: 1+1, 2+2, 4+4 digits.
    word = (word << (8 * (8 - digits))) & repeat_byte(0x0F);
    word = (word * (10 * 256 + 1)) >> 8 & 0x00FF00FF00FF00FFULL;
    word = (word * (100 * 65536 + 1)) >> 16 & 0x0000FFFF0000FFFFULL;
    return (word * (10000ULL * 4294967296ULL + 1)) >> 32;
}

constexpr std::uint64_t POWERS_OF_TEN[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

#if COFACTOR_PLAIN_SSE2
// Sixteen bytes at a time in SSE2, which every x86-64 CPU has. Most values
// above 10^15 have 16 to 19 digits: the vector finds where the run ends and
// converts its last sixteen digits in about a dozen instructions, where the
// word-at-a-time path takes three rounds of finding and converting.

__m128i load_sixteen(const char* bytes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)); }

// Bit i set when byte i of the sixteen at `bytes` is a decimal digit.
std::uint32_t digit_bits(const char* bytes) {
    const __m128i offset = _mm_sub_epi8(load_sixteen(bytes), _mm_set1_epi8('0'));
    // A digit's offset from '0' is at most 9 as an unsigned byte.
    return static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset)));
}

// Bit i set when byte i of the sixteen at `bytes` is white space.
std::uint32_t space_bits(const char* bytes) {
    const __m128i chunk = load_sixteen(bytes);
    // \t, \n, \v, \f and \r are the five bytes from \t: unsigned offsets from it at most 4.
    const __m128i from_tab = _mm_sub_epi8(chunk, _mm_set1_epi8('\t'));
    const __m128i space = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')),
                                       _mm_cmpeq_epi8(_mm_min_epu8(from_tab, _mm_set1_epi8(4)), from_tab));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(space));
}

// The length of the run of digits at `bytes` (32 readable bytes), up to 32.
int digit_run_length(const char* bytes) {
    const std::uint32_t digits = digit_bits(bytes) | digit_bits(bytes + 16) << 16;
    return digits == UINT32_MAX ? 32 : std::countr_one(digits);
}

// The value of the sixteen digits at `bytes`: neighbours combined pairwise
// by multiply-and-add, 1+1, 2+2, 4+4 digits, then the two halves.
std::uint64_t sixteen_digits_value(const char* bytes) {
    const __m128i digits = _mm_sub_epi8(load_sixteen(bytes), _mm_set1_epi8('0'));
    const __m128i zero = _mm_setzero_si128();
    const __m128i tens = _mm_set1_epi32(1 << 16 | 10);  // the first of each pair times 10
    const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(digits, zero), tens),
                                          _mm_madd_epi16(_mm_unpackhi_epi8(digits, zero), tens));
    const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(1 << 16 | 100));
    const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(quads, quads), _mm_set1_epi32(1 << 16 | 10000));
    const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
    const auto low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
    return std::uint64_t{high} * 100'000'000 + low;
}

// The value of the `digits` digits (1 to 19) at `bytes`, from which at least
// 16 bytes are readable.
__attribute__((always_inline)) inline std::uint64_t digits_magnitude(const char* bytes, int digits) {
    if (digits >= 16) {
        std::uint64_t magnitude = sixteen_digits_value(bytes + (digits - 16));
        if (digits > 16) magnitude += digits_value(load_eight(bytes), digits - 16) * 10'000'000'000'000'000;
        return magnitude;
    }
    if (digits > 8) {
        return digits_value(load_eight(bytes), 8) * POWERS_OF_TEN[digits - 8] +
               digits_value(load_eight(bytes + 8), digits - 8);
    }
    return digits_value(load_eight(bytes), digits);
}

// Bit i set when byte i of the sixteen at `bytes` is `byte`.
std::uint32_t byte_bits(const char* bytes, char byte) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load_sixteen(bytes), _mm_set1_epi8(byte))));
}

ByteClasses classify_sixty_four(const char* bytes) {
    ByteClasses classes{0, 0, 0, 0};
    for (std::size_t part = 0; part < 4; ++part) {
        const char* const sixteen = bytes + 16 * part;
        const auto shift = static_cast<int>(16 * part);
        classes.space |= std::uint64_t{space_bits(sixteen)} << shift;
        classes.digit |= std::uint64_t{digit_bits(sixteen)} << shift;
        const std::uint32_t minus = byte_bits(sixteen, '-');
        classes.sign |= std::uint64_t{minus | byte_bits(sixteen, '+')} << shift;
        classes.minus |= std::uint64_t{minus} << shift;
    }
    return classes;
}
#endif

}  // namespace

// Inlined into read_integer: the call and its saved registers were a tenth
// of the instructions of reading a value of 16 to 19 digits.
__attribute__((always_inline)) inline bool CaseReader::read_digits_in_buffer(bool negative, std::int64_t& value) {
#if COFACTOR_PLAIN_SSE2
    const int digits = digit_run_length(next_);
    if (digits > 19) return false;
    value = clamp_to_int64(digits_magnitude(next_, digits), negative);
    next_ += digits;
    return true;
#else
    // Up to 19 digits fit an unsigned 64-bit value, so no step can overflow;
    // longer runs take the byte-at-a-time path.
    const std::uint64_t first = load_eight(next_);
    const int first_digits = leading_digit_count(first);
    if (first_digits < 8) {
        value = clamp_to_int64(digits_value(first, first_digits), negative);
        next_ += first_digits;
        return true;
    }
    const std::uint64_t second = load_eight(next_ + 8);
    const int second_digits = leading_digit_count(second);
    std::uint64_t magnitude = digits_value(first, 8) * POWERS_OF_TEN[second_digits];
    if (second_digits < 8) {
        if (second_digits > 0) magnitude += digits_value(second, second_digits);
        value = clamp_to_int64(magnitude, negative);
        next_ += 8 + second_digits;
        return true;
    }
    const std::uint64_t third = load_eight(next_ + 16);
    const int third_digits = leading_digit_count(third);
    if (third_digits > 3) return false;
    magnitude = (magnitude + digits_value(second, 8)) * POWERS_OF_TEN[third_digits];
    if (third_digits > 0) magnitude += digits_value(third, third_digits);
    value = clamp_to_int64(magnitude, negative);
    next_ += 16 + third_digits;
    return true;
#endif
}

void CaseReader::drop_consumed() {
    // Bytes in memory are all there is: nothing to make room for.
    if (source_ == nullptr) return;
    consumed_before_ += static_cast<std::uint64_t>(next_ - base_);
    const auto kept = static_cast<std::size_t>(end_ - next_);
    std::memmove(buffer_.get(), next_, kept);
    next_ = base_;
    end_ = base_ + kept;
}

bool CaseReader::read_source(std::size_t capacity) {
    if (source_ == nullptr) {
        at_end_ = true;
        error_ = error_at_end_;
        return false;
    }
    char* const free_space = buffer_.get() + (end_ - base_);
    const std::ptrdiff_t got = source_->read_some(free_space, capacity);
    if (got <= 0) {
        // End of input is sticky, as for a C stream: a terminal's end-of-file
        // key ends every later read too instead of waiting again.
        at_end_ = true;
        if (got < 0) error_ = errno_of_failure();
        return false;
    }
    end_ += got;
    return true;
}

bool CaseReader::refill() {
    if (at_end_) return false;
    drop_consumed();
    return read_source(buffer_bytes_);
}

bool CaseReader::read_ahead() {
    if (at_end_) return false;
    drop_consumed();
    // Only the rest of one token is wanted; a small read keeps what a file
    // has to give back small.
    constexpr std::size_t WANTED = 64;
    return read_source(std::min(WANTED, buffer_bytes_ - static_cast<std::size_t>(end_ - base_)));
}

std::string CaseReader::unreadable_token(std::size_t max_bytes) {
    // Each byte looked at stays in the buffer, so a token can take at most all of it.
    if (source_ != nullptr) max_bytes = std::min(max_bytes, buffer_bytes_);
    std::string token;
    if (failed_sign_ != 0 && max_bytes > 0) token += failed_sign_;
    for (std::size_t at = 0; token.size() < max_bytes; ++at) {
        if (next_ + at == end_ && !read_ahead()) break;
        const char byte = next_[at];
        if (is_white_space(byte)) break;
        token += byte;
    }
    return token;
}

bool CaseReader::read_integer(std::int64_t& value) {
    for (;;) {
        if (next_ == end_ && !refill()) return fail(0);
        if (!is_white_space(*next_)) break;
        ++next_;
    }

    // Signs come at random in real input; stepping over one without a
    // branch saves a misprediction on every other value.
    const bool negative = *next_ == '-';
    const bool has_sign = negative || *next_ == '+';
    next_ += has_sign;
    // The sign, gone from the buffer after a refill, is told again from the
    // two flags rather than kept, which costs the common path a register.
    if (next_ == end_ && !refill()) return fail(negative ? '-' : '+');  // only after a sign
    if (!is_digit(*next_)) return fail(!has_sign ? '\0' : negative ? '-' : '+');

    // With room for the longest run it handles and the byte after it, the
    // whole number is read a word at a time.
    if (end_ - next_ >= FAST_READ_SPAN && read_digits_in_buffer(negative, value)) return true;

    std::uint64_t magnitude = 0;
    do {
        const unsigned digit = static_cast<unsigned char>(*next_) - '0';
        magnitude = magnitude > MAGNITUDE_CAP / 10 ? MAGNITUDE_CAP : magnitude * 10 + digit;
        if (magnitude > MAGNITUDE_CAP) magnitude = MAGNITUDE_CAP;
        ++next_;
    } while ((next_ != end_ || refill()) && is_digit(*next_));

    value = clamp_to_int64(magnitude, negative);
    return true;
}

#if COFACTOR_PLAIN_SSE2
namespace {

struct Sse2Reading {
    static constexpr bool GUESSES_STEP = false;
    ByteClasses classify(const char* bytes) const { return classify_sixty_four(bytes); }
    std::uint64_t magnitude(const char* window, const PlainValueSpot& spot) const {
        return digits_magnitude(window + spot.start, spot.stop - spot.start);
    }
    PlainValuesTaken take(const char* window, PlainValues found, std::int64_t* values, std::size_t room) const {
        return take_plain_values_one_by_one(*this, window, found, values, room);
    }
};

}  // namespace

PlainValuesRead scan_plain_values_sse2(std::string_view bytes, std::int64_t* values, std::size_t max) {
    return scan_plain_values_with<Sse2Reading>(bytes, values, max);
}
#endif

namespace {

PlainValuesRead choose_scanner_then_scan(std::string_view bytes, std::int64_t* values, std::size_t max);

PlainValuesRead scan_nothing(std::string_view /*bytes*/, std::int64_t* /*values*/, std::size_t /*max*/) { return {0, 0}; }

// What every reader calls: at first a stand-in that puts the fastest
// scanner here, as the rule chooses its kernel. Atomic, so that readers on
// several threads choosing at once do not race; relaxed, since each stores
// the same function.
std::atomic<PlainValuesScan> plain_values_scan{choose_scanner_then_scan};

PlainValuesRead choose_scanner_then_scan(std::string_view bytes, std::int64_t* values, std::size_t max) {
    const PlainValuesScanner* const scanner = fastest_plain_values_scanner();
    const PlainValuesScan scan = scanner != nullptr ? scanner->scan : scan_nothing;
    plain_values_scan.store(scan, std::memory_order_relaxed);
    return scan(bytes, values, max);
}

}  // namespace

std::size_t CaseReader::read_plain_values(std::int64_t* values, std::size_t max) {
    const PlainValuesRead read = plain_values_scan.load(std::memory_order_relaxed)(unconsumed(), values, max);
    next_ += read.bytes;
    return read.values;
}
