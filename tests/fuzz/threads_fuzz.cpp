// Fuzz target: the batch answered on 2 to 5 threads (1 to 4 workers beside
// the reading thread, which answers blocks too) against the batch
// answered on the reading thread alone, on arbitrary input, with a count or
// values only, both run as the program runs them (every answer out before a
// read that may wait). The
// fuzzer also picks the block size (1 to 16 values, so that blocks fill and
// pile up on small inputs), how the input is cut into reads, which reads find
// bytes ready and which may wait, how the input ends, and a limit past which
// the output fails. The bytes written, the outcome and the last flush must
// agree; so must the bytes consumed and the read error, unless a write
// failed, since reading goes on until that failure comes back from the blocks
// in flight. The rule is driver_fuzz's cheap stand-in: what is tested here is
// the order and the hand-over, not the counting. Inputs whose count would
// send more than MAX_BLOCKS blocks, or MAX_VALUES values, are turned away, to
// keep runs short (without a count, inputs that might).
#include <algorithm>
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

constexpr std::uint64_t MAX_BLOCKS = 32;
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
    // Mostly tiny blocks, so that several fill and wait their turn on a small
    // input; a few large ones for the counts that take the output past the
    // writer's buffer.
    const unsigned block_choice = shape >> 2 & 0x0f;
    const std::size_t block_values = block_choice < 12 ? 1 + block_choice : std::size_t{512} << (block_choice - 12);
    // Mostly within the writer's first block, as in driver_fuzz; the top
    // choices let the first block through and stop the second.
    const std::size_t limit = std::size_t{bytes.take()} * (AnswerWriter::BUFFER_SIZE / 240) + (shape >> 6 & 1);
    const InputForm form = (shape & 0x80) != 0 ? InputForm::values_only : InputForm::counted;
    SourceScript script = take_source_script(bytes);
    script.waits = take_waits(bytes);

    ScriptedBatch batch{.input = std::string(bytes.rest()), .script = script, .sink_limit = limit, .form = form};
    // Handing a block over costs a few microseconds, which on thousands of
    // blocks would make every run slow: inputs that would send more than a
    // few dozen are left to the runs that pick larger blocks. Answers of
    // twelve bytes still fill the writer's buffer within MAX_VALUES.
    // Without a count, a value takes two bytes at the least.
    std::uint64_t values = batch.input.size() / 2 + 1;
    if (form == InputForm::counted) {
        const std::optional<std::int64_t> count = ScanfStream(batch.input).read();
        values = count ? static_cast<std::uint64_t>(cases_to_run(*count)) : 0;
    }
    if (values > std::min(MAX_BLOCKS * block_values, MAX_VALUES)) return -1;
    const ScriptedBatchRun one = run_scripted_batch(batch);
    batch.threads = threads;
    batch.block_values = block_values;
    const ScriptedBatchRun many = run_scripted_batch(batch);

    FUZZ_CHECK(many.outcome == one.outcome, "%u threads, blocks of %zu: outcome %d, one thread %d", threads,
               block_values, static_cast<int>(many.outcome), static_cast<int>(one.outcome));
    FUZZ_CHECK(many.flushed == one.flushed, "%u threads, blocks of %zu: last flush %s, one thread %s", threads,
               block_values, many.flushed ? "succeeded" : "failed", one.flushed ? "succeeded" : "failed");
    FUZZ_CHECK(many.written == one.written, "%u threads, blocks of %zu: wrote %zu bytes, one thread %zu (or they differ)",
               threads, block_values, many.written.size(), one.written.size());
    if (one.outcome == BatchOutcome::write_failed) {
        FUZZ_CHECK(many.consumed >= one.consumed, "%u threads, blocks of %zu: consumed %" PRIu64 ", one thread %" PRIu64,
                   threads, block_values, many.consumed, one.consumed);
    } else {
        FUZZ_CHECK(many.consumed == one.consumed, "%u threads, blocks of %zu: consumed %" PRIu64 ", one thread %" PRIu64,
                   threads, block_values, many.consumed, one.consumed);
        FUZZ_CHECK(many.read_error == one.read_error, "%u threads, blocks of %zu: read error %d, one thread %d", threads,
                   block_values, many.read_error, one.read_error);
    }
    return 0;
}
