// Fuzz target: the batch on 2 to 5 threads, the input cut into chunks that
// workers read and answer, against the batch on one thread, which reads and
// answers each chunk itself, on arbitrary input, with a count or values
// only, both run as the program runs them. The fuzzer also picks the chunk
// size (1 to 64 bytes mostly, so that chunk ends fall at every place
// relative to the reads: between signs, before a sign after a digit, a word
// opening a chunk, failed reads across chunks, the count ending inside one,
// a bad token as a chunk's first byte, a digit run held short), whether the
// input is a file whose chunks are read by ranges, how many
// chunks may be in flight, how the input is cut into reads, which reads find
// bytes ready and which may wait, whether the reader waits for input with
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
#include <vector>

#include "driver/answer_writer.h"
#include "fuzz_bytes.h"
#include "fuzz_check.h"
#include "fuzz_source.h"
#include "support/scanf_stream.h"
#include "support/scripted_batch.h"

namespace {

constexpr std::uint64_t MAX_VALUES = 3 * AnswerWriter::BUFFER_SIZE / 12;

// One byte: the number of reads in the pattern (low 3 bits, 0 for "every
// read may wait"), then one bit per read from bit 3 up: set if it may wait.
std::vector<bool> take_waits(FuzzBytes& bytes) {
    const std::uint8_t head = bytes.take();
    std::vector<bool> waits;
    waits.reserve(head & 0x07);
    for (int i = 0; i < (head & 0x07); ++i) waits.push_back((head >> (3 + i) & 1) != 0);
    return waits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes bytes(data, size);
    const std::uint8_t shape = bytes.take();
    const unsigned threads = 2 + (shape & 0x03);
    // Mostly tiny chunks, so that many are in flight on a small input and
    // their ends fall everywhere; a few large ones.
    const std::uint8_t chunk_choice = bytes.take();
    const std::size_t chunk_bytes = chunk_choice < 0xf0 ? 1 + chunk_choice % 64
                                                        : std::min(std::size_t{256} << (chunk_choice & 0x0f),
                                                                   ChunkSizes{}.chunk_bytes);
    const std::size_t in_flight = 1 + (shape >> 2 & 0x07);
    // Mostly within the writer's first block, as in driver_fuzz; the top
    // choices let the first block through and stop the second.
    const std::size_t limit = std::size_t{bytes.take()} * (AnswerWriter::BUFFER_SIZE / 240) + (shape >> 5 & 1);
    const InputForm form = (shape & 0x80) != 0 ? InputForm::values_only : InputForm::counted;
    SourceScript script = take_source_script(bytes);
    script.waits = take_waits(bytes);
    script.answers_while_waiting = (shape & 0x40) == 0;

    // Bit 6 of the chunk choice against its lowest, which picks the size
    // among small chunks: the input is a file, its chunks read by ranges
    // where the bytes around a cut tell where it falls, against one thread
    // reading it in order as a pipe. A file's reads never wait.
    const bool file = ((chunk_choice >> 6 ^ chunk_choice) & 1) != 0;
    if (file) script.waits = {false};

    ScriptedBatch batch{.input = std::string(bytes.rest()), .script = script, .sink_limit = limit, .form = form};
    // Without a count, a value takes two bytes at the least.
    std::uint64_t values = batch.input.size() / 2 + 1;
    if (form == InputForm::counted) {
        const std::optional<std::int64_t> count = ScanfStream(batch.input).read();
        values = count ? static_cast<std::uint64_t>(cases_to_run(*count)) : 0;
    }
    if (values > MAX_VALUES) return -1;
    const ScriptedBatchRun one = run_scripted_batch(batch);
    batch.script.file = file;
    batch.threads = threads;
    batch.chunks = {.chunk_bytes = chunk_bytes, .chunks_in_flight = in_flight};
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
