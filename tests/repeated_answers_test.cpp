// A count beyond the values: once every later read must fail, the cases left
// answer for the last value read, counted once and written in large blocks.
// The bytes must be those of one answer put at a time, whatever the threads,
// and whether the output fails before, at or inside the repeats.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/limited_sink.h"
#include "support/reference_rule.h"
#include "support/scripted_batch.h"

namespace {

constexpr std::int64_t ABOVE_E15 = 7378677391061896920;  // 541 divisors to count

// The answers one line at a time, to a sink failing past `limit`,
// with the flush the program makes before it exits.
struct OneAtATime {
    std::string written;
    bool write_failed = false;
    bool flushed = false;
};

OneAtATime put_one_at_a_time(const std::vector<std::int64_t>& values, std::size_t limit) {
    OneAtATime out;
    LimitedSink sink(out.written, limit);
    AnswerWriter writer(sink);
    // The plain rule is slow: each value in a run is counted once here too.
    std::int64_t counted = 0;
    std::int32_t answer = reference_count(counted);
    for (const std::int64_t value : values) {
        if (value != counted) answer = reference_count(counted = value);
        if (!writer.put_repeated(answer, 1)) {
            out.write_failed = true;
            break;
        }
    }
    out.flushed = writer.flush();
    return out;
}

struct RepeatCase {
    const char* name;
    std::string input;
    std::vector<std::int64_t> answered_for;  // the value each case answers for
    std::uint64_t consumed;                  // where reading stops
};

std::vector<std::int64_t> then_repeated(std::vector<std::int64_t> values, std::int64_t last, std::size_t times) {
    values.insert(values.end(), times, last);
    return values;
}

const std::vector<RepeatCase>& repeat_cases() {
    static const std::string values = "9\n5 1000000000000000000 " + std::to_string(ABOVE_E15);
    static const std::vector<RepeatCase> cases = {
        {"count beyond the values, then the end of input", values + "\n",
         then_repeated({5, 1000000000000000000}, ABOVE_E15, 7), values.size() + 1},
        {"count beyond the values, then a word", values + " word 5\n",
         then_repeated({5, 1000000000000000000}, ABOVE_E15, 7), values.size() + 1},
        // The first "-" fails with the sign taken; the second begins -5.
        {"a failure after which a value is read", "5\n" + std::to_string(ABOVE_E15) + " --5 6",
         {ABOVE_E15, ABOVE_E15, -5, 6, 6}, 27},
        // A sign before a letter fails twice: with the sign, then at the letter.
        {"a sign before a letter", "4\n" + std::to_string(ABOVE_E15) + " -x", {ABOVE_E15, ABOVE_E15, ABOVE_E15, ABOVE_E15},
         23},
        {"no value at all answers for 0", "3\n", {0, 0, 0}, 2},
        {"a word first answers for 0", "3\nword 5", {0, 0, 0}, 2},
        {"many repeats, over many writes", "300000\n" + std::to_string(ABOVE_E15),
         then_repeated({}, ABOVE_E15, 300'000), 26},
    };
    return cases;
}

TEST(RepeatedAnswers, AreTheAnswersOneAtATime) {
    const SourceScript ready = {.pieces = {5}, .waits = {false}};
    for (const RepeatCase& c : repeat_cases()) {
        const OneAtATime expected = put_one_at_a_time(c.answered_for, std::numeric_limits<std::size_t>::max());
        for (const unsigned threads : {1u, 2u}) {
            for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, ChunkSizes{}.chunk_bytes}) {
                const ScriptedBatchRun run = run_scripted_batch(
                    {.input = c.input, .script = ready, .threads = threads, .chunks = {.chunk_bytes = chunk}});
                const std::string how = std::string(c.name) + ", threads " + std::to_string(threads) +
                                        ", chunks of " + std::to_string(chunk);
                EXPECT_EQ(run.outcome, BatchOutcome::completed) << how;
                EXPECT_TRUE(run.flushed) << how;
                EXPECT_TRUE(run.written == expected.written) << how << ": " << run.written.size() << " bytes";
                EXPECT_EQ(run.consumed, c.consumed) << how;
            }
        }
    }
}

TEST(RepeatedAnswers, AreCountedOnceSoStartNoThread) {
    // Before, each repeat was a value like any other: values to count, in
    // blocks handed to the workers.
    const ScriptedBatchRun run =
        run_scripted_batch({.input = "200000\n5 " + std::to_string(ABOVE_E15) + "\n", .threads = 2});
    EXPECT_EQ(run.outcome, BatchOutcome::completed);
    EXPECT_EQ(run.written.size(), 2 + std::size_t{199'999} * 4);
    EXPECT_FALSE(run.started_workers);
}

TEST(RepeatedAnswers, OutputFailingBeforeAtOrInsideTheRepeatsStopsWhereOneAtATimeWould) {
    // 5000 values answered one at a time ("0\n" and "28\n"), then 200000
    // repeats of "541\n": limits before the first write, at the end of the
    // values' answers, at a block's end and inside the repeats.
    std::string input = "205000\n";
    std::vector<std::int64_t> values;
    for (int i = 0; i < 5'000; ++i) {
        values.push_back(i % 2 == 0 ? 5 : 1000000000000000000);
        input += std::to_string(values.back()) + "\n";
    }
    input += std::to_string(ABOVE_E15) + "\n";
    values = then_repeated(values, ABOVE_E15, 200'000);
    const std::size_t values_bytes = 2'500 * 2 + 2'500 * 3;
    const std::size_t limits[] = {0, values_bytes, values_bytes + 4, AnswerWriter::BUFFER_SIZE - 1,
                                  AnswerWriter::BUFFER_SIZE, 3 * AnswerWriter::BUFFER_SIZE + 17, 700'000,
                                  values_bytes + std::size_t{200'000} * 4 - 1};
    const SourceScript ready = {.pieces = {1000}, .waits = {false}};
    for (const std::size_t limit : limits) {
        const OneAtATime expected = put_one_at_a_time(values, limit);
        for (const unsigned threads : {1u, 2u, 3u}) {
            const ScriptedBatchRun run = run_scripted_batch({.input = input, .script = ready, .threads = threads,
                                                             .chunks = {.chunk_bytes = 4096}, .sink_limit = limit});
            const std::string how = "limit " + std::to_string(limit) + ", threads " + std::to_string(threads);
            // The batch makes the last flush too, and tells of its failure.
            EXPECT_EQ(run.outcome == BatchOutcome::write_failed, expected.write_failed || !expected.flushed) << how;
            EXPECT_EQ(run.flushed, expected.flushed) << how;
            EXPECT_TRUE(run.written == expected.written)
                << how << ": wrote " << run.written.size() << ", one at a time " << expected.written.size();
        }
    }
}

}  // namespace
