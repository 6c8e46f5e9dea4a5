// A regular file's bytes from some offset on, cut into ranges of a fixed
// size that any thread claims by number and reads where they lie: no thread
// reads them in order. The chunk of range k ends where its last whole read
// ends, told by the bytes just before the boundary between ranges k and k+1
// (a read starts afresh after white space: ReadCutter::look_at_end); the
// thread that reads range k+1 looks at the same bytes and starts where that
// chunk ends, so the two agree on the cut without talking. A range whose
// ends those bytes cannot tell (no white space, a token that stops the
// reading), or whose reads come up short (the end of the file, an error, a
// file that shrank), is not read by range: the reading goes on in order
// from where it starts. No threads of its own; fill() is called on any
// number of them at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver/pipeline/input_chunk.h"
#include "driver/reading/input_form.h"
#include "driver/reading/read_cutter.h"
#include "driver/streams/byte_channels.h"

class ClaimedRanges {
public:
    // `chunk_bytes`: the most bytes a chunk holds, a range and the bytes
    // around its two cuts. `token_bytes` as for the ReadCutter.
    ClaimedRanges(InputSource& input, InputForm form, std::size_t chunk_bytes, std::size_t token_bytes);

    // Whether the file may be read in ranges (may_read_by_range), workers
    // running (`workers_run`) to read them. The reading thread, before
    // start_at().
    bool usable(bool workers_run) const;

    // Range 0 starts at `offset` in the file and opens with `opening`, the
    // bytes before it that start its first read (read in order before).
    // Called before any thread claims a range; copies `opening`.
    void start_at(std::uint64_t offset, std::string_view opening);

    // Fills `chunk` with the reads of range `number` and returns the file
    // bytes its chunk spans past the end of the chunk before it (the first:
    // past where range 0 starts); 0, the chunk's bytes of no use, when the
    // range cannot be read by itself. Any thread, any number at once.
    // Throws std::bad_alloc when there is no memory for the chunk's bytes.
    std::uint64_t fill(InputChunk& chunk, std::uint64_t number) const;

    // The file offset where range `number` starts, or range 0 its opening.
    std::uint64_t range_start(std::uint64_t number) const { return start_ + number * range_bytes_; }

private:
    // Reads `size` bytes at `offset` into `into`: false when fewer came.
    bool read_fully(char* into, std::size_t size, std::uint64_t offset) const;
    // Where, among the `tail_bytes_` bytes before a boundary held in `tail`,
    // the last whole read ends; 0 when they cannot tell.
    std::size_t cut_in(const char* tail) const;

    InputSource& input_;
    const ReadCutter fresh_cutter_;
    const std::size_t tail_bytes_;
    const std::size_t range_bytes_;
    const bool regular_file_;
    std::uint64_t start_ = 0;
    ByteBuffer opening_;
};
