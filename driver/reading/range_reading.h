// Whether bytes of the input may be read by range: where they lie in a
// regular file, by offset, by whoever reads their chunk, the reading thread
// reading only the bytes around each cut (ChunkFiller) or none at all
// (ClaimedRanges). Asked by the reading thread alone: the filler before each
// chunk, the pipeline before it hands the file to claimed ranges. No
// threads, no I/O: one answer, so that the filler and the claimed ranges
// never disagree on when a file is read where it lies.
#pragma once

#include <algorithm>
#include <cstddef>

// The most bytes read around a cut in a file: a few lines, where a white
// space tells where the chunk may end.
inline constexpr std::size_t MOST_TAIL_BYTES = 512;

// The bytes read around a cut in chunks of `chunk_bytes`: half a chunk at
// most, so that small chunks (in tests) are read by range too. 0 when a
// chunk is too small to leave any.
constexpr std::size_t tail_bytes_for(std::size_t chunk_bytes) { return std::min(MOST_TAIL_BYTES, chunk_bytes / 2); }

struct RangeReading {
    bool regular_file = false;    // the input reads at offsets
    bool workers_run = false;     // someone other than the reading thread reads the ranges
    std::size_t tail_bytes = 0;   // tail_bytes_for() the chunks
};

// Until workers run one thread reads every byte either way, and one read of
// a whole chunk costs fewer calls than three; without bytes around a cut
// there is nothing that could tell where a range ends.
constexpr bool may_read_by_range(RangeReading reading) {
    return reading.regular_file && reading.workers_run && reading.tail_bytes != 0;
}
