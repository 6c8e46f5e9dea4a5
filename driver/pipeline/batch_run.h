// What a batch is given and what it gives back, apart from the answers: the
// sizes it cuts the input by, and how it ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

// out_of_memory: a chunk, or a worker's lines, found no memory; the answers
// handed on before it still go out.
enum class BatchOutcome { completed, read_failed, write_failed, not_a_number, out_of_memory };

struct BatchRun {
    BatchOutcome outcome = BatchOutcome::completed;
    // Input bytes consumed, as scanf would have: where the next reader of a
    // file is to start. After a failed write: just after the last case whose
    // answer line the output took whole, counting the part of a block a
    // failed write took. Out of memory: just after the last case whose answer
    // was handed on, or, should handing those on fail, as after a failed
    // write.
    std::uint64_t consumed = 0;
    int read_error = 0;  // read_failed: its errno
    // not_a_number: the token's line (from 1) and its first bytes, as many as
    // a message shows and one more.
    std::uint64_t token_line = 0;
    std::string token{};
};

// How the input is cut into chunks (small ones only in tests).
struct ChunkSizes {
    // A chunk holds this many bytes, or more when a single read is longer.
    std::size_t chunk_bytes = std::size_t{1} << 17;
    // Chunks being read, answered or waiting to be written; 0: as many as
    // the thread count calls for, up to a fixed budget.
    std::size_t chunks_in_flight = 0;
};

// Maps the count as read to the number of cases to run: a negative count runs
// none, and one beyond the int32_t range runs INT32_MAX.
constexpr std::int32_t cases_to_run(std::int64_t count_as_read) {
    if (count_as_read <= 0) return 0;
    if (count_as_read > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(count_as_read);
}
