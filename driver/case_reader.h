// Reads decimal integers from an input source exactly as the C library's
// scanf("%lld") does, through a buffer of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/byte_channels.h"

class CaseReader {
public:
    static constexpr std::size_t BUFFER_SIZE = std::size_t{1} << 17;

    explicit CaseReader(InputSource& source) : source_(source) {}
    CaseReader(const CaseReader&) = delete;
    CaseReader& operator=(const CaseReader&) = delete;

    // Skips white space (space, \t, \n, \v, \f, \r), then reads an optional
    // sign and a run of decimal digits. On success stores the value, clamped
    // to the int64_t range, and returns true. On failure leaves `value` alone
    // and returns false, having consumed only the white space and a sign, so
    // the byte that stopped it is read again next time.
    bool read_integer(std::int64_t& value);

    // The errno of a failed read from the source, or 0. Once set, the reader
    // behaves as at end of input.
    int error() const { return error_; }

    // Bytes consumed from the source so far (for tests and fuzzing).
    std::uint64_t consumed() const { return consumed_before_ + static_cast<std::uint64_t>(next_ - buffer_); }

private:
    // Makes at least one unread byte available; false at end of input or error.
    bool refill();

    // Reads a run of at most 19 digits starting at next_, which begins with a
    // digit and has FAST_READ_SPAN bytes available. Returns false, consuming
    // nothing, for a longer run.
    bool read_digits_in_buffer(bool negative, std::int64_t& value);
    // Two 16-byte vectors, or three 8-byte words.
    static constexpr std::ptrdiff_t FAST_READ_SPAN = 32;

    InputSource& source_;
    char* next_ = buffer_;
    char* end_ = buffer_;
    std::uint64_t consumed_before_ = 0;
    bool at_end_ = false;
    int error_ = 0;
    char buffer_[BUFFER_SIZE]{};
};
