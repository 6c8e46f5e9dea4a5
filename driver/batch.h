// The batch: a case count, then one answer line per case value; or, without
// the count, one answer line per value up to the end of input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/answer_writer.h"
#include "driver/byte_channels.h"
#include "driver/input_form.h"
#include "driver/worker_pool.h"

// Maps the count as read to the number of cases to run: a negative count runs
// none, and one beyond the int32_t range runs INT32_MAX.
std::int32_t cases_to_run(std::int64_t count_as_read);

// The workers for `threads` threads that answer values: none for one, as the
// reading thread then answers them itself; else that many, beside the
// reading thread, which only moves bytes. Precondition: threads >= 1.
constexpr unsigned workers_for_threads(unsigned threads) { return threads == 1 ? 0 : threads; }

enum class BatchOutcome { completed, read_failed, write_failed, not_a_number };

struct BatchRun {
    BatchOutcome outcome = BatchOutcome::completed;
    // Input bytes consumed, as scanf would have: where the next reader of a
    // file is to start. After a failed write: on one thread, the bytes read
    // by then; with workers, those of the chunks whose answers all went out.
    std::uint64_t consumed = 0;
    int read_error = 0;  // read_failed: its errno
    // not_a_number: the token's line (from 1) and its first bytes, as many as
    // a message shows and one more.
    std::uint64_t token_line = 0;
    std::string token{};
};

// How the input is cut for the workers (small ones only in tests).
struct ChunkSizes {
    // A chunk holds this many bytes, or more when a single token is longer.
    std::size_t chunk_bytes = std::size_t{1} << 17;
    // Chunks being read, answered or waiting to be written; 0: as many as
    // the thread count calls for, up to a fixed budget.
    std::size_t chunks_in_flight = 0;
};

// Reads the cases from `input` and writes their answers to `writer`. Counted:
// a missing or malformed count runs no case; a value that cannot be read
// repeats the previous one (0 before any); a word stops every later read,
// and the cases left repeat the last answer. Values only: reading stops at
// the end of input, or with not_a_number at a token that cannot be read.
// Otherwise only the source or sink failing stops the batch early. Every
// answer reaches `writer` before a read that may wait for input begins, or,
// with workers, while it waits. Unless a write failed, every answer is in the
// writer on return, those before a read error or a token included; the
// writer is left unflushed. With no workers in the pool, the batch runs on
// this thread alone; else this thread cuts the input into chunks that the
// workers read and answer, and whichever finishes the oldest writes it.
BatchRun run_batch(InputSource& input, AnswerWriter& writer, WorkerPool& workers, InputForm form = InputForm::counted,
                   ChunkSizes sizes = {});
