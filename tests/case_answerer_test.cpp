// Answering on worker threads, a block at a time, against answering each value
// as it is read: the same bytes in the same order, the same outcome when the
// input or the output fails, or a token stops values-only input, with blocks
// still out, and every answer written before a read that may wait, and none
// forced out before one that will not.
// Blocks of a few values put many in flight on a small input. The answers
// expected come from the plain rule, so a fault the threads and the rule
// share is caught as well.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "driver/worker_pool.h"
#include "rule/divisor_rule.h"
#include "support/failing_thread_starter.h"
#include "support/reference_rule.h"
#include "support/scripted_batch.h"

namespace {

const unsigned THREAD_COUNTS[] = {2, 3, 4};
const std::size_t BLOCK_SIZES[] = {1, 3, 64};

// Values where answers change, and random ones, with their answer lines:
// stretches of 1 to 200 values, either mixed (about half of them above the
// threshold) or only values at or below it, which the rule answers by a
// comparison, so that with every block size some blocks are cheap enough to
// be answered on the reading thread and others are handed over.
struct Cases {
    std::string input;          // the count, then one value a line
    std::vector<std::string> lines;  // each value's line, as it appears in the input
    std::string answers;
};

Cases make_cases(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    const std::int64_t interesting[] = {0, -1, 1000000000000000, 1000000000000001, 2000000000000000,
                                        1000000000000000000, 2000000000000002000,
                                        std::numeric_limits<std::int64_t>::max(),
                                        std::numeric_limits<std::int64_t>::min()};
    const auto at_or_below_threshold = [&random] {
        return static_cast<std::int64_t>(random() % (2 * QUOTIENT_THRESHOLD + 1)) - QUOTIENT_THRESHOLD;
    };
    Cases cases;
    cases.input = std::to_string(count) + "\n";
    std::size_t stretch_left = 0;
    bool small_only = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (stretch_left == 0) {
            stretch_left = 1 + static_cast<std::size_t>(random() % 200);
            small_only = random() % 2 == 0;
        }
        --stretch_left;
        const std::int64_t value = small_only ? at_or_below_threshold()
                                   : i % 3 == 0 ? interesting[random() % std::size(interesting)]
                                                : static_cast<std::int64_t>(random());
        cases.lines.push_back(std::to_string(value) + "\n");
        cases.input += cases.lines.back();
        cases.answers += std::to_string(reference_count(value)) + "\n";
    }
    return cases;
}

std::string describe(const ScriptedBatch& batch) {
    return "threads " + std::to_string(batch.threads) + ", blocks of " + std::to_string(batch.block_values);
}

TEST(CaseAnswerer, AnswersLeaveInInputOrder) {
    const Cases cases = make_cases(2000, 7);
    ScriptedBatch batch{.input = cases.input, .script = {.waits = {false}}};
    const ScriptedBatchRun one = run_scripted_batch(batch);
    ASSERT_EQ(one.written, cases.answers);
    for (const unsigned threads : THREAD_COUNTS) {
        for (const std::size_t block : BLOCK_SIZES) {
            batch.threads = threads;
            batch.block_values = block;
            const ScriptedBatchRun run = run_scripted_batch(batch);
            EXPECT_EQ(run.written, cases.answers) << describe(batch);
            EXPECT_EQ(run.outcome, BatchOutcome::completed) << describe(batch);
            EXPECT_TRUE(run.started_workers) << describe(batch);
        }
    }
}

TEST(CaseAnswerer, InputThatFillsNoBlockWorthHandingOverStartsNoThread) {
    // Input that ends before a block fills, and input that keeps the program
    // waiting after each value, as a person typing does.
    const Cases small = make_cases(63, 11);
    // Blocks that are each cheaper to answer on the reading thread than to
    // hand over.
    std::string cheap = "5000\n";
    std::string cheap_answers;
    for (std::int64_t i = 0; i < 5000; ++i) {
        const std::int64_t value = QUOTIENT_THRESHOLD - i * 7919;
        cheap += std::to_string(value) + "\n";
        cheap_answers += std::to_string(reference_count(value)) + "\n";
    }
    struct Row {
        const char* name;
        std::string input;
        std::string answers;
        SourceScript script;
    };
    const Row rows[] = {
        {"smaller than a block", small.input, small.answers, {.pieces = {4}, .waits = {false}}},
        {"smaller than a block, typed", small.input, small.answers, {.pieces = {4}, .waits = {true}}},
        {"values that need no counting", cheap, cheap_answers, {.waits = {false}}},
    };
    for (const Row& row : rows) {
        for (const unsigned threads : THREAD_COUNTS) {
            const ScriptedBatch batch{.input = row.input, .script = row.script, .threads = threads, .block_values = 64};
            const ScriptedBatchRun run = run_scripted_batch(batch);
            EXPECT_EQ(run.written, row.answers) << row.name << ", " << describe(batch);
            EXPECT_FALSE(run.started_workers) << row.name << ", " << describe(batch);
        }
    }
}

TEST(CaseAnswerer, WorkersThatCannotStartLeaveTheReadingThreadToAnswer) {
    // Asked for 4 threads, the program gets the workers that started, or
    // none: the same bytes as on one thread, whether all goes well or the
    // output fills with blocks in flight.
    const Cases cases = make_cases(2000, 17);
    std::string full_output = "60000\n";
    for (int i = 0; i < 60'000; ++i) full_output += "1000000000000000000\n";
    struct Row {
        const char* name;
        std::string input;
        std::size_t sink_limit;
        BatchOutcome outcome;
    };
    const Row rows[] = {
        {"values where answers change", cases.input, std::numeric_limits<std::size_t>::max(),
         BatchOutcome::completed},
        {"output full past its first block", full_output, 100'000, BatchOutcome::write_failed},
    };
    for (const Row& row : rows) {
        ScriptedBatch batch{.input = row.input, .script = {.waits = {false}}, .sink_limit = row.sink_limit};
        const ScriptedBatchRun one = run_scripted_batch(batch);
        ASSERT_EQ(one.outcome, row.outcome) << row.name;
        if (row.outcome == BatchOutcome::completed) {
            ASSERT_EQ(one.written, cases.answers);
        }
        for (const unsigned started : {0U, 1U, 2U}) {
            for (const std::size_t block : {std::size_t{3}, std::size_t{64}}) {
                WorkerPool pool(CaseAnswerer::workers_for_threads(4), starting_only(started));
                batch.threads = 4;
                batch.block_values = block;
                batch.pool = &pool;
                const ScriptedBatchRun run = run_scripted_batch(batch);
                const std::string how = std::string(row.name) + ", " + std::to_string(started) +
                                        " workers started, " + describe(batch);
                EXPECT_EQ(run.outcome, one.outcome) << how;
                EXPECT_EQ(run.flushed, one.flushed) << how;
                EXPECT_TRUE(run.written == one.written) << how << ": wrote " << run.written.size() << " bytes";
                EXPECT_TRUE(run.started_workers) << how;
            }
        }
    }
}

TEST(CaseAnswerer, MemoryForBlocksFollowsTheInputNotTheThreadCount) {
    // Storage for the blocks a run fills, and the one filling after them;
    // never more than the budget for blocks in flight, however many threads.
    // The pools start two workers: what a slot costs depends on the threads
    // asked for, not on those the system gives.
    constexpr std::size_t BLOCK = 64;
    struct Row {
        const char* name;
        std::size_t values;
        std::size_t most_blocks;
    };
    const Row rows[] = {
        {"smaller than a block", BLOCK - 1, 1},
        {"ten blocks", 10 * BLOCK, 11},
        {"more blocks than the budget", 5 * CaseAnswerer::MAX_SLOTS * BLOCK, CaseAnswerer::MAX_SLOTS},
    };
    for (const Row& row : rows) {
        const Cases cases = make_cases(row.values, 23);
        for (const unsigned threads : {4U, 64U, CaseAnswerer::MAX_THREADS}) {
            WorkerPool pool(CaseAnswerer::workers_for_threads(threads), starting_only(2));
            ScriptedBatch batch{.input = cases.input, .script = {.waits = {false}}, .threads = threads,
                                .block_values = BLOCK, .pool = &pool};
            const ScriptedBatchRun run = run_scripted_batch(batch);
            const std::string how = std::string(row.name) + ", " + describe(batch);
            EXPECT_EQ(run.written, cases.answers) << how;
            EXPECT_GE(run.blocks_allocated, 1U) << how;
            EXPECT_LE(run.blocks_allocated, row.most_blocks) << how;
        }
    }
}

TEST(CaseAnswerer, NoMemoryForMoreBlocksLeavesFewerInFlight) {
    // Blocks go round the slots that got storage before memory ran out: the
    // same bytes and outcome as on one thread, the output full or not. With
    // none, there is nothing to read into: the run cannot begin.
    const Cases cases = make_cases(3000, 29);
    for (const std::size_t sink_limit : {std::numeric_limits<std::size_t>::max(), std::size_t{2000}}) {
        ScriptedBatch batch{.input = cases.input, .script = {.waits = {false}}, .sink_limit = sink_limit};
        const ScriptedBatchRun one = run_scripted_batch(batch);
        for (const std::size_t storable : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
            for (const unsigned threads : THREAD_COUNTS) {
                batch.threads = threads;
                batch.block_values = 3;
                batch.storable_blocks = storable;
                const ScriptedBatchRun run = run_scripted_batch(batch);
                const std::string how = std::to_string(storable) + " blocks storable, output limit " +
                                        std::to_string(sink_limit) + ", " + describe(batch);
                EXPECT_EQ(run.outcome, one.outcome) << how;
                EXPECT_EQ(run.flushed, one.flushed) << how;
                EXPECT_EQ(run.written, one.written) << how;
                EXPECT_EQ(run.blocks_allocated, storable) << how;
            }
        }
    }
    ScriptedBatch none{.input = cases.input, .threads = 4, .storable_blocks = 0};
    EXPECT_THROW(run_scripted_batch(none), std::bad_alloc);
}

struct FailureCase {
    const char* name;
    std::string input;
    SourceScript script;
    std::size_t sink_limit;
    BatchOutcome outcome;
    InputForm form = InputForm::counted;
};

TEST(CaseAnswerer, FailuresWithBlocksInFlightEndAsOnOneThread) {
    // 3 bytes an answer: the writer hands over a block about every 21800.
    const std::string line = "1000000000000000000\n";
    std::string values;
    for (int i = 0; i < 60'000; ++i) values += line;
    const auto first = [&](std::size_t lines) { return values.substr(0, lines * line.size()); };
    const std::string all = "60000\n" + values;
    // Stretches of 500 values that need counting and 500 that need none
    // (10^15 with leading zeros, the same length), so that blocks answered
    // on the reading thread fall between blocks on their way from workers.
    const std::string cheap_line = "0001000000000000000\n";
    std::string mixed;
    for (int i = 0; i < 60'000; ++i) mixed += i / 500 % 2 == 0 ? line : cheap_line;
    const auto first_mixed = [&](std::size_t lines) { return mixed.substr(0, lines * line.size()); };
    const std::string all_mixed = "60000\n" + mixed;
    const std::size_t no_limit = std::numeric_limits<std::size_t>::max();
    const SourceScript ready = {.pieces = {1000}, .waits = {false}};
    const std::vector<FailureCase> cases = {
        {"read error after 10000 values", "60000\n" + first(10'000), {.ends_with_error = true},
         no_limit, BatchOutcome::read_failed},
        {"read error within a value", "60000\n" + first(5'000) + line.substr(0, 7), {.ends_with_error = true},
         no_limit, BatchOutcome::read_failed},
        {"output full from the start", all, ready, 0, BatchOutcome::write_failed},
        {"output full past its first block", all, ready, 100'000, BatchOutcome::write_failed},
        {"output full at the last write", all, ready, 170'000, BatchOutcome::completed},
        // The failed write fails the read that was about to wait.
        {"output full when a read may wait", all, {.pieces = {1000}, .waits = {false, false, false, true}}, 0,
         BatchOutcome::read_failed},
        {"values only: a word after 30000 values", first(30'000) + "word\n", ready, no_limit,
         BatchOutcome::not_a_number, InputForm::values_only},
        {"values only: read error after 10000 values", first(10'000), {.ends_with_error = true},
         no_limit, BatchOutcome::read_failed, InputForm::values_only},
        {"mixed: read error after 10250 values", "60000\n" + first_mixed(10'250), {.ends_with_error = true},
         no_limit, BatchOutcome::read_failed},
        {"mixed: output full from the start", all_mixed, ready, 0, BatchOutcome::write_failed},
        {"mixed: output full past its first block", all_mixed, ready, 100'000, BatchOutcome::write_failed},
        {"mixed, values only: a word after 30250 values", first_mixed(30'250) + "word\n", ready, no_limit,
         BatchOutcome::not_a_number, InputForm::values_only},
    };
    for (const FailureCase& c : cases) {
        ScriptedBatch batch{.input = c.input, .script = c.script, .sink_limit = c.sink_limit, .form = c.form};
        const ScriptedBatchRun one = run_scripted_batch(batch);
        ASSERT_EQ(one.outcome, c.outcome) << c.name;
        if (one.outcome == BatchOutcome::write_failed) {
            EXPECT_LT(one.consumed, c.input.size()) << c.name;
        }
        for (const unsigned threads : THREAD_COUNTS) {
            // Blocks of one value would take long on inputs this size.
            for (const std::size_t block : {std::size_t{3}, std::size_t{64}}) {
                batch.threads = threads;
                batch.block_values = block;
                const ScriptedBatchRun run = run_scripted_batch(batch);
                EXPECT_EQ(run.outcome, one.outcome) << c.name << ", " << describe(batch);
                EXPECT_EQ(run.flushed, one.flushed) << c.name << ", " << describe(batch);
                if (one.outcome == BatchOutcome::write_failed) {
                    // Reading goes on until the failure comes back from a
                    // block, which is sooner or later with other block sizes
                    // and threads, but it stops there: nothing after it is
                    // answered, and the rest of the input is left unread.
                    EXPECT_LT(run.consumed, c.input.size()) << c.name << ", " << describe(batch);
                } else {
                    EXPECT_EQ(run.read_error, one.read_error) << c.name << ", " << describe(batch);
                    EXPECT_EQ(run.consumed, one.consumed) << c.name << ", " << describe(batch);
                }
                EXPECT_TRUE(run.written == one.written)
                    << c.name << ", " << describe(batch) << ": wrote " << run.written.size() << " bytes, one thread "
                    << one.written.size();
            }
        }
    }
}

TEST(CaseAnswerer, EveryAnswerIsOutBeforeAReadThatMayWait) {
    // Pieces of five lines; the writer pauses before every third, and the
    // other reads find bytes ready.
    const Cases cases = make_cases(400, 13);
    const std::vector<bool> waits = {true, false, false};
    for (const unsigned threads : THREAD_COUNTS) {
        for (const std::size_t block : BLOCK_SIZES) {
            ScriptedBatch batch{.threads = threads, .block_values = block};
            // The count and then five values to a piece.
            std::vector<std::string> pieces = {cases.input.substr(0, cases.input.find('\n') + 1)};
            for (std::size_t i = 0; i < cases.lines.size(); ++i) {
                if (i % 5 == 0) pieces.emplace_back();
                pieces.back() += cases.lines[i];
            }
            for (const std::string& piece : pieces) {
                batch.input += piece;
                batch.script.pieces.push_back(piece.size());
            }
            batch.script.pieces.push_back(1);  // the end
            batch.script.waits = waits;

            std::string previous;
            batch.on_read = [&](std::size_t read, const std::string& written) {
                if (waits[read % waits.size()]) {
                    // Every value in the pieces before this read has its answer out.
                    const std::size_t values = read == 0 ? 0 : std::min(5 * (read - 1), cases.lines.size());
                    std::size_t answers_end = 0;
                    for (std::size_t i = 0; i < values; ++i) answers_end = cases.answers.find('\n', answers_end) + 1;
                    EXPECT_EQ(written, cases.answers.substr(0, answers_end)) << describe(batch) << ", read " << read;
                } else {
                    // Nothing was forced out: the writer's block is far from full.
                    EXPECT_EQ(written, previous) << describe(batch) << ", read " << read;
                }
                previous = written;
            };
            const ScriptedBatchRun run = run_scripted_batch(batch);
            EXPECT_EQ(run.written, cases.answers) << describe(batch);
        }
    }
}

}  // namespace
