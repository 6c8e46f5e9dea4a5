// Fuzz target: the batch on 2 to 5 threads, the input cut into chunks that
// workers read and answer, against the batch on one thread, which reads and
// answers each chunk itself, on arbitrary input, with a count or values
// only, both run as the program runs them. The fuzzer also picks the chunk
// size (1 to 64 bytes mostly, so that chunk ends fall at every place
// relative to the reads: between signs, before a sign after a digit, a word
// opening a chunk, failed reads across chunks, the count ending inside one,
// a bad token as a chunk's first byte, a digit run held short), whether the
// input is a file whose chunks are read by ranges, how many
// chunks may be in flight, the pieces the input is sent in, which pieces a
// read may wait for (the rest of a piece is always ready), whether the reader waits for input with
// the answers going out or after them, how the input ends, and a limit past
// which the output fails. The bytes written, the outcome, the last flush,
// the bytes consumed (after a failed write too: just after the last case
// whose answer went out), the token and its line, and the read error must
// agree. The rule is driver_fuzz's cheap stand-in: what is tested here is
// the cutting, the order and the hand-over, not the counting. Inputs whose
// count would answer more than MAX_VALUES cases are turned away, to keep
// runs short (without a count, inputs that might).
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "driver/writing/answer_writer.h"
#include "fuzz_bytes.h"
#include "fuzz_check.h"
#include "support/scanf_stream.h"
#include "support/scripted_batch.h"
#include "threads_fuzz_input.h"

namespace {

constexpr std::uint64_t MAX_VALUES = 3 * AnswerWriter::BUFFER_SIZE / 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes bytes(data, size);
    // The layout is in threads_fuzz_input.h, which the seed test shares.
    ThreadsFuzzInput in = decode_threads_fuzz_input(bytes);
    const unsigned threads = in.threads;
    const std::size_t chunk_bytes = in.chunk_bytes;
    const InputForm form = in.form;

    ScriptedBatch batch{.input = std::move(in.input), .script = std::move(in.script), .sink_limit = in.sink_limit, .form = form};
    // Without a count, a value takes two bytes at the least.
    std::uint64_t values = batch.input.size() / 2 + 1;
    if (form == InputForm::counted) {
        const std::optional<std::int64_t> count = ScanfStream(batch.input).read();
        values = count ? static_cast<std::uint64_t>(cases_to_run(*count)) : 0;
    }
    if (values > MAX_VALUES) return -1;
    const ScriptedBatchRun one = run_scripted_batch(batch);
    batch.script.file = in.file;
    batch.threads = threads;
    batch.chunks = {.chunk_bytes = chunk_bytes, .chunks_in_flight = in.chunks_in_flight};
    const ScriptedBatchRun many = run_scripted_batch(batch);

    FUZZ_CHECK(many.outcome == one.outcome, "%u threads, chunks of %zu: outcome %d, one thread %d", threads,
               chunk_bytes, static_cast<int>(many.outcome), static_cast<int>(one.outcome));
    FUZZ_CHECK(many.flushed == one.flushed, "%u threads, chunks of %zu: last flush %s, one thread %s", threads,
               chunk_bytes, many.flushed ? "succeeded" : "failed", one.flushed ? "succeeded" : "failed");
    FUZZ_CHECK(many.written == one.written, "%u threads, chunks of %zu: wrote %zu bytes, one thread %zu (or they differ)",
               threads, chunk_bytes, many.written.size(), one.written.size());
    FUZZ_CHECK(many.consumed == one.consumed, "%u threads, chunks of %zu: consumed %" PRIu64 ", one thread %" PRIu64,
               threads, chunk_bytes, many.consumed, one.consumed);
    if (one.outcome != BatchOutcome::write_failed) {
        FUZZ_CHECK(many.token_line == one.token_line && many.token == one.token,
                   "%u threads, chunks of %zu: token on line %" PRIu64 ", one thread %" PRIu64 " (or they differ)",
                   threads, chunk_bytes, many.token_line, one.token_line);
        if (one.outcome == BatchOutcome::read_failed) {
            FUZZ_CHECK(many.read_error == one.read_error, "%u threads, chunks of %zu: read error %d, one thread %d",
                       threads, chunk_bytes, many.read_error, one.read_error);
        }
    }
    return 0;
}
