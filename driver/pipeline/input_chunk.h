// A piece of the input cut where a read ends, as the reading thread hands it
// to be read and answered, and what reading it found, as the ordered output
// takes it back. A read is never split between two chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Bytes kept from one chunk to the next in the same slot: memory follows the
// largest chunk the slot has held, and none is cleared before use.
class ByteBuffer {
public:
    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    std::string_view view() const { return {bytes_.get(), size_}; }
    void clear() { size_ = 0; }
    void resize(std::size_t size) { size_ = size; }  // within capacity()
    // Room for at least `more` bytes past size(), keeping those before it.
    // Throws std::bad_alloc when there is no memory for them.
    void reserve_more(std::size_t more);

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A run of digits longer than a chunk is held short: its leading zeros as
// one, and no more than the 20 significant digits that already take it past
// the 64-bit range, which read as the whole run does. The `dropped` bytes
// left out stood before byte `kept_until` of the bytes that hold it.
struct HeldShort {
    std::uint64_t dropped = 0;
    std::size_t kept_until = 0;
    // The input bytes that the first `bytes` bytes stand for.
    std::uint64_t input_bytes(std::size_t bytes) const {
        return bytes + (dropped != 0 && bytes >= kept_until ? dropped : 0);
    }
};

// How the reads of a chunk ended.
enum class ChunkEnd {
    // At the end of its bytes, with the reading to go on in the next chunk
    // (or, after the last chunk, at the end of the input).
    bytes_used,
    // With a count: at a word that stops every later read, so the remaining
    // cases repeat the last answer.
    word,
    // Without a count: at a token that is not a number.
    not_a_number,
    // At a read error, which the last chunk's bytes end with.
    read_error,
};

// Bytes of a regular file that whoever reads the chunk reads first, into
// the chunk's bytes from `at` on: the reading thread read only the bytes
// around the cut.
struct FileRange {
    std::uint64_t offset = 0;
    std::size_t at = 0;
    std::size_t length = 0;
};

struct InputChunk {
    // Set by the reading thread.
    ByteBuffer bytes;
    // Bytes still to read into `bytes` (read_file_range).
    FileRange unread;
    // The input ends with this chunk: its end is the end of input, and a read
    // past it fails with `error_at_end` when not 0.
    bool ends_input = false;
    int error_at_end = 0;
    // The reading thread waits for more input after this chunk: its answers,
    // and all before them, go out without waiting for the next.
    bool flush_after = false;
    // A run of digits longer than a chunk, held short.
    HeldShort held_short;
    // The input bytes that the first `chunk_bytes` bytes of the chunk stand for.
    std::uint64_t input_bytes(std::size_t chunk_bytes) const { return held_short.input_bytes(chunk_bytes); }

    // Set by whoever reads the chunk.
    // Cases at the start whose read failed before any value of the chunk
    // was read: they answer for the value before the chunk.
    std::uint64_t leading_repeats = 0;
    // The answer lines of the cases after those, one per case.
    ByteBuffer lines;
    std::uint64_t line_count = 0;
    std::int32_t last_answer = 0;  // of the last line, when line_count > 0
    ChunkEnd end = ChunkEnd::bytes_used;
    // Bytes consumed where the reads stopped (not bytes_used).
    std::uint64_t consumed_at_stop = 0;
    // Without a count: the "\n" bytes in the whole chunk, and at
    // not_a_number the token's line within the chunk (from 1) and its first
    // bytes.
    std::uint64_t newlines = 0;
    std::uint64_t token_line = 0;
    std::string token;
};
