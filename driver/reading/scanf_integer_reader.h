// Reads decimal integers exactly as the C library's scanf("%lld") does:
// from an input source, through a buffer of its own, or from bytes in
// memory where they lie.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "driver/streams/byte_channels.h"

class CaseReader {
public:
    static constexpr std::size_t BUFFER_SIZE = std::size_t{1} << 17;
    // Room for a token as a message shows it and a read ahead of 64 bytes.
    static constexpr std::size_t MIN_BUFFER_SIZE = 256;

    // Reads no more than `buffer_bytes` at a time (MIN_BUFFER_SIZE at the
    // least): a batch cutting its input into small chunks, as tests do, has
    // its count read with no more than a chunk.
    explicit CaseReader(InputSource& source, std::size_t buffer_bytes = BUFFER_SIZE)
        : source_(&source),
          buffer_bytes_(std::max(buffer_bytes, MIN_BUFFER_SIZE)),
          buffer_(std::make_unique_for_overwrite<char[]>(buffer_bytes_)),
          base_(buffer_.get()),
          next_(base_),
          end_(base_) {}
    // Reads `bytes`, kept by the caller, as the whole input: their end is the
    // end of input, which fails with `error_at_end` (an errno) when not 0, as
    // a source failing right after them would. No buffer of its own, so a
    // thread can keep one for every piece of input it reads.
    explicit CaseReader(std::string_view bytes, int error_at_end = 0)
        : error_at_end_(error_at_end),
          base_(bytes.data()),
          next_(bytes.data()),
          end_(bytes.data() + bytes.size()) {}
    CaseReader(const CaseReader&) = delete;
    CaseReader& operator=(const CaseReader&) = delete;

    // Skips white space (space, \t, \n, \v, \f, \r), then reads an optional
    // sign and a run of decimal digits. On success stores the value, clamped
    // to the int64_t range, and returns true. On failure leaves `value` alone
    // and returns false, having consumed only the white space and a sign, so
    // the byte that stopped it is read again next time.
    bool read_integer(std::int64_t& value);

    // Reads up to `max` values from what is already in the buffer, exactly
    // as that many read_integer calls would, as long as each is plain: white
    // space, an optional sign and 1 to 19 digits, all within the next 64
    // bytes with the byte that ends the digits.
    // Returns how many it read, 0 when the next value is not plain or too
    // near the end of what has arrived (read_integer reads that one); never
    // reads from the source, so it never waits.
    std::size_t read_plain_values(std::int64_t* values, std::size_t max);

    // The errno of a failed read from the source, or 0. Once set, the reader
    // behaves as at end of input.
    int error() const { return error_; }

    // Bytes consumed so far: where a chunk's reads stopped, where the count
    // ended, and where the cases the output took end.
    std::uint64_t consumed() const { return consumed_before_ + static_cast<std::uint64_t>(next_ - base_); }

    // The bytes read from the source but not yet consumed; with
    // reached_end(), what a reader that takes over from this one starts from.
    std::string_view unconsumed() const { return {next_, static_cast<std::size_t>(end_ - next_)}; }
    // Whether the source has said it has no more (its end, or an error).
    bool reached_end() const { return at_end_; }

    // After a failed read: whether a token stopped it (a sign was consumed,
    // or a byte no number starts with is next), rather than the end of input.
    bool stopped_at_token() const { return failed_sign_ != 0 || next_ != end_; }

    // After a failed read: whether every later read must fail the same way,
    // consuming nothing and reading no more input: at the end of input,
    // which is sticky, or before a byte no number starts with. Not after a
    // failure that consumed a sign: "--5" fails once, then reads -5.
    bool every_later_read_fails() const { return failed_sign_ == 0; }

    // After a failed read: the token that stopped it, from the sign it
    // consumed, if any, up to white space, the end of input or `max_bytes`
    // bytes; empty when it failed at the end of input with no sign. Reads
    // more input if the token runs past what has arrived, but consumes
    // nothing, so the next reader of a file still finds the token.
    std::string unreadable_token(std::size_t max_bytes);

private:
    // Makes at least one unread byte available; false at end of input or error.
    bool refill();

    // Reads more input after the unconsumed bytes, which move to the start
    // of the buffer; false at end of input or error.
    bool read_ahead();

    // Moves the unconsumed bytes to the start of the buffer.
    void drop_consumed();

    // One read from the source into the buffer after end_, at most
    // `capacity` bytes; not at the end of input.
    bool read_source(std::size_t capacity);

    // Every failed read ends here, noting the sign it consumed, if any, for
    // unreadable_token.
    bool fail(char consumed_sign) {
        failed_sign_ = consumed_sign;
        return false;
    }

    // Reads a run of at most 19 digits starting at next_, which begins with a
    // digit and has FAST_READ_SPAN bytes available. Returns false, consuming
    // nothing, for a longer run.
    bool read_digits_in_buffer(bool negative, std::int64_t& value);
    // Two 16-byte vectors, or three 8-byte words.
    static constexpr std::ptrdiff_t FAST_READ_SPAN = 32;

    // Null when reading bytes in memory, which end with error_at_end_.
    InputSource* source_ = nullptr;
    int error_at_end_ = 0;
    std::size_t buffer_bytes_ = 0;  // of buffer_, when reading from a source
    std::unique_ptr<char[]> buffer_;
    // The bytes being read: buffer_'s, or those in memory.
    const char* base_;
    const char* next_;
    const char* end_;
    std::uint64_t consumed_before_ = 0;
    bool at_end_ = false;
    int error_ = 0;
    char failed_sign_ = 0;
};
