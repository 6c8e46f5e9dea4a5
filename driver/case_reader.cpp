#include "driver/case_reader.h"

#include <cerrno>
#include <limits>

namespace {

bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(unsigned char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Magnitudes are kept exact up to 2^63 and pinned just above it, which is
// all the clamping needs to know.
constexpr std::uint64_t MAGNITUDE_CAP = (std::uint64_t{1} << 63) + 1;

}  // namespace

bool CaseReader::refill() {
    if (at_end_) return false;
    consumed_before_ += static_cast<std::uint64_t>(end_ - buffer_);
    next_ = end_ = buffer_;
    const std::ptrdiff_t got = source_.read_some(buffer_, BUFFER_SIZE);
    if (got <= 0) {
        // End of input is sticky, as for a C stream: a terminal's end-of-file
        // key ends every later read too instead of waiting again.
        at_end_ = true;
        if (got < 0) error_ = errno != 0 ? errno : EIO;
        return false;
    }
    end_ += got;
    return true;
}

bool CaseReader::read_integer(std::int64_t& value) {
    for (;;) {
        if (next_ == end_ && !refill()) return false;
        if (!is_space(static_cast<unsigned char>(*next_))) break;
        ++next_;
    }

    bool negative = false;
    if (*next_ == '-' || *next_ == '+') {
        negative = *next_ == '-';
        ++next_;
        if (next_ == end_ && !refill()) return false;
    }
    if (!is_digit(static_cast<unsigned char>(*next_))) return false;

    std::uint64_t magnitude = 0;
    do {
        const unsigned digit = static_cast<unsigned char>(*next_) - '0';
        magnitude = magnitude > MAGNITUDE_CAP / 10 ? MAGNITUDE_CAP : magnitude * 10 + digit;
        if (magnitude > MAGNITUDE_CAP) magnitude = MAGNITUDE_CAP;
        ++next_;
    } while ((next_ != end_ || refill()) && is_digit(static_cast<unsigned char>(*next_)));

    constexpr std::uint64_t int64_bound = std::uint64_t{1} << 63;
    if (negative) {
        value = magnitude >= int64_bound ? std::numeric_limits<std::int64_t>::min()
                                         : -static_cast<std::int64_t>(magnitude);
    } else {
        value = magnitude >= int64_bound ? std::numeric_limits<std::int64_t>::max()
                                         : static_cast<std::int64_t>(magnitude);
    }
    return true;
}
