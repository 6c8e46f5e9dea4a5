// The batch: a case count, then one answer line per case value; or, without
// the count, one answer line per value up to the end of input.
#pragma once

#include <cstdint>

#include "driver/writing/answer_writer.h"
#include "driver/pipeline/batch_run.h"
#include "driver/streams/byte_channels.h"
#include "driver/reading/input_form.h"
#include "driver/pipeline/worker_pool.h"

// The workers for `threads` threads that answer values: none for one, as the
// reading thread then answers each chunk itself; else that many, beside the
// reading thread, which only moves bytes. Precondition: threads >= 1.
constexpr unsigned workers_for_threads(unsigned threads) { return threads == 1 ? 0 : threads; }

// Reads the cases from `input` and writes their answers to `writer`. Counted:
// a missing or malformed count runs no case; a value that cannot be read
// repeats the previous one (0 before any); a word stops every later read,
// and the cases left repeat the last answer. Values only: reading stops at
// the end of input, or with not_a_number at a token that cannot be read.
// Otherwise only the source or sink failing, or memory running out
// (out_of_memory), stops the batch early. Every answer reaches `writer`'s
// sink before a read that may wait for input begins, or, with workers, while
// it waits; and, unless a write failed, on return, those before a read
// error, a token or memory running out included. This thread cuts
// the input into chunks that the workers, or with none in the pool this
// thread, read and answer; whichever finishes the oldest writes it.
BatchRun run_batch(InputSource& input, AnswerWriter& writer, WorkerPool& workers, InputForm form = InputForm::counted,
                   ChunkSizes sizes = {});
