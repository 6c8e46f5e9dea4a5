// The input cut into chunks that workers read and answer, against reading and
// answering each value in turn on one thread: the same bytes in the same
// order, the same outcome, bytes consumed and token when the input or the
// output fails, or a token stops values-only input, with chunks still out;
// every answer written before a read that may wait where the reader must
// wait for them, and none forced out before one that will not.
// Chunks of a few bytes put many in flight on a small input, and cut it at
// every white space. The answers expected come from the plain rule, so a
// fault the threads and the rule share is caught as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver/reading/scanf_integer_reader.h"
#include "driver/reading/read_cases.h"
#include "driver/pipeline/worker_pool.h"
#include <cofactor-count/divisor_rule.h>
#include "support/failing_thread_starter.h"
#include "support/reference_rule.h"
#include "support/scripted_batch.h"

namespace {

const unsigned THREAD_COUNTS[] = {2, 3, 4};
const std::size_t CHUNK_BYTES[] = {1, 16, 300, 4096};

ChunkSizes chunks_of(std::size_t bytes) { return {.chunk_bytes = bytes}; }

// Values where answers change, and random ones, with their answer lines:
// stretches of 1 to 200 values, either mixed (about half of them above the
// threshold) or only values at or below it, which the rule answers by a
// comparison.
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
        return static_cast<std::int64_t>(random() % (2 * cofactor_count::QUOTIENT_THRESHOLD + 1)) - cofactor_count::QUOTIENT_THRESHOLD;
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
    return "threads " + std::to_string(batch.threads) + ", chunks of " + std::to_string(batch.chunks.chunk_bytes) +
           (batch.script.answers_while_waiting ? "" : ", answers out before waiting") +
           (batch.script.file ? ", a file" : "");
}

TEST(ChunkPipeline, AnswersLeaveInInputOrder) {
    const Cases cases = make_cases(2000, 7);
    ScriptedBatch batch{.input = cases.input, .script = {.waits = {false}}};
    const ScriptedBatchRun one = run_scripted_batch(batch);
    ASSERT_EQ(one.written, cases.answers);
    for (const unsigned threads : THREAD_COUNTS) {
        for (const std::size_t chunk : CHUNK_BYTES) {
            batch.threads = threads;
            batch.chunks = chunks_of(chunk);
            const ScriptedBatchRun run = run_scripted_batch(batch);
            EXPECT_EQ(run.written, cases.answers) << describe(batch);
            EXPECT_EQ(run.outcome, BatchOutcome::completed) << describe(batch);
            EXPECT_TRUE(run.started_workers) << describe(batch);
        }
    }
}

TEST(ChunkPipeline, InputOfNoMoreThanAChunkStartsNoThread) {
    // Input that ends before a chunk fills, and input that keeps the program
    // waiting after each value, as a person typing does.
    // Typed past a chunk in all, it starts them, as the guide says.
    const Cases small = make_cases(63, 11);
    const Cases larger = make_cases(600, 12);
    struct Row {
        const char* name;
        std::string input;
        std::string answers;
        SourceScript script;
        bool starts_workers;
    };
    const Row rows[] = {
        {"smaller than a chunk", small.input, small.answers, {.pieces = {4}, .waits = {false}}, false},
        {"smaller than a chunk, typed", small.input, small.answers, {.pieces = {4}, .waits = {true}}, false},
        {"typed, past a chunk in all", larger.input, larger.answers, {.pieces = {40}, .waits = {true}}, true},
    };
    for (const Row& row : rows) {
        for (const unsigned threads : THREAD_COUNTS) {
            const ScriptedBatch batch{.input = row.input, .script = row.script, .threads = threads,
                                      .chunks = chunks_of(4096)};
            const ScriptedBatchRun run = run_scripted_batch(batch);
            EXPECT_EQ(run.written, row.answers) << row.name << ", " << describe(batch);
            EXPECT_EQ(run.started_workers, row.starts_workers) << row.name << ", " << describe(batch);
        }
    }
}

TEST(ChunkPipeline, WorkersThatCannotStartLeaveTheReadingThreadToAnswer) {
    // Asked for 4 threads, the program gets the workers that started, or
    // none: the same bytes as on one thread, whether all goes well or the
    // output fills with chunks in flight.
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
            for (const std::size_t chunk : {std::size_t{16}, std::size_t{4096}}) {
                WorkerPool pool(3, starting_only(started));
                batch.threads = 4;
                batch.chunks = chunks_of(chunk);
                batch.pool = &pool;
                const ScriptedBatchRun run = run_scripted_batch(batch);
                const std::string how = std::string(row.name) + ", " + std::to_string(started) +
                                        " workers started, " + describe(batch);
                EXPECT_EQ(run.outcome, one.outcome) << how;
                EXPECT_EQ(run.flushed, one.flushed) << how;
                EXPECT_TRUE(run.written == one.written) << how << ": wrote " << run.written.size() << " bytes";
                EXPECT_EQ(run.started_workers, started != 0) << how;
            }
        }
    }
}

TEST(ChunkPipeline, MemoryForChunksFollowsTheInputWithinItsBudget) {
    // Chunks are made as they are wanted: one for a small input, none more
    // for each wait for input (a value typed a digit at a time holds its
    // digits back, so a wait may hand nothing on), and never more than the
    // budget, however many threads.
    const Cases small = make_cases(50, 31);
    const Cases large = make_cases(20'000, 37);
    const std::string typed = "2\n" + std::string(3000, '9') + " 5\n";
    struct Row {
        const char* name;
        std::string input;
        SourceScript script;
        std::size_t chunk_bytes;
        std::size_t most_chunks;  // for 2 workers, at the most
    };
    const Row rows[] = {
        {"smaller than a chunk", small.input, {.waits = {false}}, 4096, 1},
        {"a long value typed a digit at a time", typed, {.pieces = {1}, .waits = {true}}, 64,
         ChunkPipeline::chunks_for_workers(2)},
        {"many chunks", large.input, {.pieces = {1000}, .waits = {false}}, 1024, ChunkPipeline::chunks_for_workers(2)},
        {"many chunks, each read may wait", large.input, {.pieces = {700}, .waits = {true, false}}, 1024,
         ChunkPipeline::chunks_for_workers(2)},
    };
    for (const Row& row : rows) {
        ScriptedBatch batch{.input = row.input, .script = row.script};
        const ScriptedBatchRun one = run_scripted_batch(batch);
        for (const unsigned threads : {2U, 64U, 256U}) {
            // Two workers start, whatever the threads asked for: the budget
            // follows those that did.
            WorkerPool pool(workers_for_threads(threads), starting_only(2));
            batch.threads = threads;
            batch.chunks = chunks_of(row.chunk_bytes);
            batch.pool = &pool;
            const ScriptedBatchRun run = run_scripted_batch(batch);
            const std::string how = std::string(row.name) + ", " + describe(batch);
            EXPECT_TRUE(run.written == one.written) << how;
            EXPECT_GE(run.chunks_made, 1U) << how;
            EXPECT_LE(run.chunks_made, row.most_chunks) << how;
        }
    }
}

TEST(ChunkPipeline, EveryCutOfTheInputEndsAsOnOneThread) {
    // Chunks of 1 to 40 bytes cut these inputs at every white space, so that
    // a sign ends a chunk, a word or a bad token opens one, failed reads run
    // across chunks, the count ends inside one, and a digit run is longer
    // than a chunk; the input ends as a file does or with a read error, is
    // read whole or a few bytes at a time, and the reader waits for input
    // with the answers going out or after them.
    struct Row {
        const char* name;
        std::string input;
        InputForm form;
    };
    const std::string long_run(100, '7');
    const Row rows[] = {
        {"signs that fail a read, then values", "7\n-- 7 - -x 9 10\n", InputForm::counted},
        {"signs in a row", "6\n+-+-5 -- -8 9\t10\r\n", InputForm::counted},
        {"a sign at the very end", "4\n1000000000000001\n-\n-\n-", InputForm::counted},
        {"a word stops the reads", "5 1000000000000002 x 7 8", InputForm::counted},
        {"the count ends inside the input", "2 5 1000000000000000 7 8 9", InputForm::counted},
        {"a digit run longer than a chunk", "3 " + long_run + " 1" + long_run + " 5", InputForm::counted},
        {"white space before the count", "   \n\n  3 1000000000000003 2\n\n", InputForm::counted},
        {"a failed read first answers for 0", "3\n- 1000000000000004", InputForm::counted},
        {"count only", "9", InputForm::counted},
        {"a word longer than a chunk", "3 5 " + std::string(100, 'x') + " 7", InputForm::counted},
        {"a long value, then a word in the same token", "4 " + long_run + "x 5", InputForm::counted},
        // Longer than a chunk, so held short: leading zeros as one, no more
        // than 20 significant digits; the bytes consumed still count them all.
        {"long values held short", "5 " + std::string(70, '0') + "7 -" + std::string(50, '0') + long_run + " +" +
                                       std::string(90, '0') + " 8",
         InputForm::counted},
        {"the count reached in a long value", "1 " + std::string(80, '0') + "12\n3", InputForm::counted},
        {"values only, to the end", "5\n6\n\n1000000000000005 " + long_run, InputForm::values_only},
        {"values only, a sign before a letter", "5 6\n-x", InputForm::values_only},
        {"values only, a word on line 4", "5\n6\n\nabc 7", InputForm::values_only},
        {"values only, a sign at the end", "1 2\r\n3 -", InputForm::values_only},
        {"values only, a long bad token", "1\n\n" + long_run + "x" + long_run, InputForm::values_only},
        {"values only, a word longer than a chunk", "5\n" + std::string(100, 'y'), InputForm::values_only},
        {"values only, a long value then a word", "5\n" + std::string(60, '0') + long_run + "x\n",
         InputForm::values_only},
        {"values only, signs before a word", "5 +-" + std::string(60, 'z') + " 6", InputForm::values_only},
        {"values joined by signs", "6 1-1-1+1000000000000001-2-3", InputForm::counted},
        {"a counted run of signs", "10 +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-", InputForm::counted},
        {"a value glued to a sign", "2\n1999000000000001999-5", InputForm::counted},
        {"values only, a value glued to a sign before a letter", "1999000000000001999-x", InputForm::values_only},
        // A tail far longer than a chunk before the token that stops it.
        {"values only, a long glued tail, then a word", "7\n" + std::string(5000, '0') + "x" + std::string(100, 'y'),
         InputForm::values_only},
    };
    const SourceScript scripts[] = {
        {.waits = {false}},
        {.pieces = {1}, .waits = {false}},
        {.pieces = {3, 1}, .waits = {true, false}},
        {.pieces = {3, 1}, .answers_while_waiting = false, .waits = {true, false}},
        {.pieces = {5}, .ends_with_error = true, .waits = {false, true}},
        {.ends_with_error = true, .waits = {false}},
        // A file, its chunks read by ranges where the bytes around a cut
        // tell where it falls once workers run (one thread reads it in
        // order): against reading it in order as a pipe.
        {.file = true, .waits = {false}},
        {.pieces = {3, 1}, .ends_with_error = true, .file = true, .waits = {false}},
    };
    for (const Row& row : rows) {
        for (const SourceScript& script : scripts) {
            ScriptedBatch batch{.input = row.input, .script = script, .form = row.form};
            batch.script.file = false;
            const ScriptedBatchRun one = run_scripted_batch(batch);
            batch.script.file = script.file;
            for (const unsigned threads : {1U, 2U, 3U}) {
                if (threads == 1 && !script.file) continue;
                for (std::size_t chunk = 1; chunk <= 40; ++chunk) {
                    batch.threads = threads;
                    batch.chunks = chunks_of(chunk);
                    const ScriptedBatchRun run = run_scripted_batch(batch);
                    const std::string how = std::string(row.name) + ", " + describe(batch) + ", pieces of " +
                                            (script.pieces.empty() ? "any size" : std::to_string(script.pieces[0])) +
                                            (script.ends_with_error ? ", read error at the end" : "") +
                                            (script.file ? ", a file" : "");
                    ASSERT_EQ(run.outcome, one.outcome) << how;
                    EXPECT_EQ(run.written, one.written) << how;
                    EXPECT_EQ(run.consumed, one.consumed) << how;
                    if (one.outcome == BatchOutcome::read_failed) {
                        EXPECT_EQ(run.read_error, one.read_error) << how;
                    }
                    EXPECT_EQ(run.token_line, one.token_line) << how;
                    EXPECT_EQ(run.token, one.token) << how;
                }
            }
        }
    }
}

TEST(ChunkPipeline, RangesClaimedFromAFileEndAsOnOneThread) {
    // A file that workers cut and read by ranges they claim themselves,
    // against one thread reading it in order as a pipe: the ranges end where
    // white space is near their boundaries or not, a later range holds a
    // word, a bad token, a digit run longer than a chunk or a run of signs,
    // the count is reached in an early range with later ones answered, and
    // the file ends inside a range or with a read error. Small chunks put
    // boundaries everywhere. Past the count's first read, which reads as a
    // chunk does, so that a counted file is claimed too.
    const Cases cases = make_cases(12'000, 41);
    const std::string values = cases.input.substr(cases.input.find('\n') + 1);
    const std::string head = values.substr(0, values.find('\n', values.size() * 3 / 4) + 1);
    const std::string tail = values.substr(head.size());
    struct Row {
        const char* name;
        std::string input;
        InputForm form;
        bool claims;  // ranges are claimed, at threads and chunks that can
    };
    const Row rows[] = {
        {"values to the end", cases.input, InputForm::counted, true},
        {"values only, to the end", values, InputForm::values_only, true},
        {"a digit run longer than a chunk in a later range",
         "20000\n" + head + std::string(9000, '7') + "\n" + tail, InputForm::counted, true},
        {"a run of signs longer than a chunk in a later range",
         "20000\n" + head + std::string(3000, '+') + std::string(3000, '-') + " " + tail, InputForm::counted, true},
        {"a word in a later range", "20000\n" + head + "stop " + tail, InputForm::counted, true},
        {"values only, a bad token in a later range", head + "12ab " + tail, InputForm::values_only, true},
        {"values only, a long bad token in a later range", head + std::string(5000, 'z') + "\n" + tail,
         InputForm::values_only, true},
        {"the count reached with later ranges answered", "9000\n" + values, InputForm::counted, true},
        {"the count reached in the first chunk", "20\n" + values, InputForm::counted, false},
        {"the file ends inside a value", "20000\n" + values + "12345", InputForm::counted, true},
        {"values only, the file ends in a sign", values + "-", InputForm::values_only, true},
        {"tabs and CRLF line ends", "20000\r\n" + head + "\t1\t\r\n" + tail, InputForm::counted, true},
    };
    const SourceScript scripts[] = {
        {.file = true, .waits = {false}},
        // Reads in pieces, ranges read a few bytes at a time too, and the
        // file ends with a read error.
        {.pieces = {7, 300}, .ends_with_error = true, .file = true, .waits = {false}},
    };
    for (const Row& row : rows) {
        for (const SourceScript& script : scripts) {
            ScriptedBatch batch{.input = row.input, .script = script, .form = row.form};
            batch.script.file = false;
            const ScriptedBatchRun one = run_scripted_batch(batch);
            batch.script.file = true;
            for (const unsigned threads : {1U, 2U, 3U, 4U, 256U}) {
                for (const std::size_t chunk : {std::size_t{16}, std::size_t{64}, std::size_t{300}, std::size_t{4096}}) {
                    batch.threads = threads;
                    batch.chunks = chunks_of(chunk);
                    const ScriptedBatchRun run = run_scripted_batch(batch);
                    const std::string how = std::string(row.name) + ", " + describe(batch) +
                                            (script.ends_with_error ? ", read error at the end" : "");
                    ASSERT_EQ(run.outcome, one.outcome) << how;
                    EXPECT_TRUE(run.written == one.written)
                        << how << ": wrote " << run.written.size() << " bytes, one thread " << one.written.size();
                    EXPECT_EQ(run.consumed, one.consumed) << how;
                    EXPECT_EQ(run.read_error, one.read_error) << how;
                    EXPECT_EQ(run.token_line, one.token_line) << how;
                    EXPECT_EQ(run.token, one.token) << how;
                    EXPECT_EQ(run.flushed, one.flushed) << how;
                    // One thread claims nothing; at least a few chunks' worth of
                    // values before the end, and a file can be claimed.
                    if (threads == 1) {
                        EXPECT_EQ(run.claimed_chunks, 0U) << how;
                    } else if (row.claims && chunk >= 300) {
                        EXPECT_GT(run.claimed_chunks, 0U) << how;
                    }
                }
            }
        }
    }
}

TEST(ChunkPipeline, ATokenThatIsNotANumberIsToldByItsLineAndFirstBytes) {
    // Values only: the token's line is one more than the line ends before
    // it, those in the chunks written before its own included, however the
    // input comes in reads and is cut into chunks.
    struct Row {
        const char* name;
        std::string input;
        std::uint64_t line;
        std::string token;
    };
    std::string many_lines;
    for (int i = 0; i < 50'000; ++i) many_lines += "123456\n";
    const Row rows[] = {
        {"a word after an empty line", "1\n2\n\nabc def", 4, "abc"},
        {"digits then letters", "12abc\n", 1, "abc"},
        {"a sign then a letter", "  -x1", 1, "-x1"},
        {"a sign then a line end", "+\n5", 1, "+"},
        {"a sign at the very end", "5\n-", 2, "-"},
        {"a double sign", "--5", 1, "--5"},
        {"CRLF line ends, a long token", "\r\n\r\nabcdefghijklmnopqrstu", 3, "abcdefghijklmnopq"},
        {"a byte no number starts with", std::string("\n\0z", 3), 2, std::string("\0z", 2)},
        {"many lines, over many chunks", many_lines + "x", 50'001, "x"},
    };
    const SourceScript scripts[] = {{.waits = {false}}, {.pieces = {1}, .waits = {false}}, {.file = true, .waits = {false}}};
    for (const Row& row : rows) {
        for (const SourceScript& script : scripts) {
            for (const unsigned threads : {1U, 3U}) {
                for (const std::size_t chunk : {std::size_t{16}, std::size_t{4096}, ChunkSizes{}.chunk_bytes}) {
                    const ScriptedBatch batch{.input = row.input, .script = script, .threads = threads,
                                              .chunks = chunks_of(chunk), .form = InputForm::values_only};
                    const ScriptedBatchRun run = run_scripted_batch(batch);
                    const std::string how = std::string(row.name) + ", " + describe(batch) +
                                            (script.pieces.empty() ? "" : ", byte by byte");
                    ASSERT_EQ(run.outcome, BatchOutcome::not_a_number) << how;
                    EXPECT_EQ(run.token_line, row.line) << how;
                    EXPECT_EQ(run.token, row.token) << how;
                }
            }
        }
    }
}

// Where the input's reads stand once `cases` cases after the count, if any,
// have been read: where a failed write leaves the input when the output took
// the answers to that many.
std::uint64_t consumed_after_cases(const std::string& input, InputForm form, std::uint64_t cases) {
    struct Tally {
        void take(const std::int64_t* /*values*/, std::size_t /*count*/) {}
        void repeat() {}
    };
    CaseReader reader(input);
    std::int64_t count = 0;
    if (form == InputForm::counted && !reader.read_integer(count)) return reader.consumed();
    Tally tally;
    read_cases(reader, tally, form, cases);
    return reader.consumed();
}

std::uint64_t lines_in(const std::string& output) {
    return static_cast<std::uint64_t>(std::count(output.begin(), output.end(), '\n'));
}

struct FailureCase {
    const char* name;
    std::string input;
    SourceScript script;
    std::size_t sink_limit;
    BatchOutcome outcome;
    InputForm form = InputForm::counted;
    // The write that passes the limit takes the bytes up to it, as a file at
    // its size limit or a disk filling does.
    LimitedSink::AtLimit sink_at_limit = LimitedSink::AtLimit::takes_nothing;
};

TEST(ChunkPipeline, FailuresWithChunksInFlightEndAsOnOneThread) {
    // 3 bytes an answer: the writer hands over a block about every 21800.
    const std::string line = "1000000000000000000\n";
    std::string values;
    for (int i = 0; i < 60'000; ++i) values += line;
    const auto first = [&](std::size_t lines) { return values.substr(0, lines * line.size()); };
    const std::string all = "60000\n" + values;
    // Stretches of 500 values that need counting and 500 that need none
    // (10^15 with leading zeros, the same length), so that chunks quick to
    // answer fall between slow ones.
    const std::string cheap_line = "0001000000000000000\n";
    std::string mixed;
    for (int i = 0; i < 60'000; ++i) mixed += i / 500 % 2 == 0 ? line : cheap_line;
    const auto first_mixed = [&](std::size_t lines) { return mixed.substr(0, lines * line.size()); };
    const std::string all_mixed = "60000\n" + mixed;
    // A sign alone fails a read, which answers for the value before it.
    std::string signs_between;
    for (int i = 0; i < 30'000; ++i) signs_between += "- " + line;
    const std::size_t no_limit = std::numeric_limits<std::size_t>::max();
    const SourceScript ready = {.pieces = {1000}, .waits = {false}};
    const auto takes_part = LimitedSink::AtLimit::takes_what_fits;
    // 21842 lines of 3 bytes a block.
    const std::size_t block = (AnswerWriter::BUFFER_SIZE - AnswerWriter::LONGEST_LINE) / 3 * 3 + 3;
    const std::vector<FailureCase> cases = {
        {"read error after 10000 values", "60000\n" + first(10'000), {.ends_with_error = true},
         no_limit, BatchOutcome::read_failed},
        {"read error within a value", "60000\n" + first(5'000) + line.substr(0, 7), {.ends_with_error = true},
         no_limit, BatchOutcome::read_failed},
        {"output full from the start", all, ready, 0, BatchOutcome::write_failed},
        {"output full past its first block", all, ready, 100'000, BatchOutcome::write_failed},
        // The batch hands on its last answers itself, so that a failure there
        // too leaves the input after the last case whose answer went out.
        {"output full at the last write", all, ready, 170'000, BatchOutcome::write_failed},
        {"output full when a read may wait", all, {.pieces = {1000}, .waits = {false, false, false, true}}, 0,
         BatchOutcome::write_failed},
        // Every piece ends in a read that may wait, so a flush, on every
        // thread count: chunks smaller than a piece read it in parts, and
        // the reads of its rest, which find bytes ready, flush nothing.
        {"output full after many flushes, each piece may wait", all, {.pieces = {20000}, .waits = {true}}, 100'000,
         BatchOutcome::write_failed},
        {"values only: a word after 30000 values", first(30'000) + "word\n", ready, no_limit,
         BatchOutcome::not_a_number, InputForm::values_only},
        {"values only: read error after 10000 values", first(10'000), {.ends_with_error = true},
         no_limit, BatchOutcome::read_failed, InputForm::values_only},
        {"mixed: read error after 10250 values", "60000\n" + first_mixed(10'250), {.ends_with_error = true},
         no_limit, BatchOutcome::read_failed},
        {"output full at the last flush", "1000\n" + first(1'000), ready, 0, BatchOutcome::write_failed},
        {"failed reads between values, output full past its first block", "60000\n" + signs_between, ready,
         100'000, BatchOutcome::write_failed},
        {"values only: output full past its second block", first(60'000), ready, 150'000,
         BatchOutcome::write_failed, InputForm::values_only},
        {"mixed: output full from the start", all_mixed, ready, 0, BatchOutcome::write_failed},
        {"mixed: output full past its first block", all_mixed, ready, 100'000, BatchOutcome::write_failed},
        {"mixed, values only: a word after 30250 values", first_mixed(30'250) + "word\n", ready, no_limit,
         BatchOutcome::not_a_number, InputForm::values_only},
        // Part of a block taken: its whole lines are out, wherever in the
        // chunks they were.
        {"output takes part of its first block, within a line", all, ready, 30'001, BatchOutcome::write_failed,
         InputForm::counted, takes_part},
        {"output takes the first line of its second block", all, ready, block + 3, BatchOutcome::write_failed,
         InputForm::counted, takes_part},
        {"output takes all but a byte of its second block", all, ready, 2 * block - 1, BatchOutcome::write_failed,
         InputForm::counted, takes_part},
        {"output takes part of its last block", all, ready, 170'000, BatchOutcome::write_failed, InputForm::counted,
         takes_part},
        {"mixed: output takes part of its second block", all_mixed, ready, 100'000, BatchOutcome::write_failed,
         InputForm::counted, takes_part},
        {"failed reads between values, output takes part of its second block", "60000\n" + signs_between, ready,
         100'000, BatchOutcome::write_failed, InputForm::counted, takes_part},
        {"values only: output takes part of its third block", first(60'000), ready, 150'000,
         BatchOutcome::write_failed, InputForm::values_only, takes_part},
    };
    // Read in order as from a pipe, and by ranges as from a file, whose reads
    // never wait.
    for (const FailureCase& c : cases) {
        for (const bool file : {false, true}) {
            ScriptedBatch batch{.input = c.input,
                                .script = c.script,
                                .sink_limit = c.sink_limit,
                                .sink_at_limit = c.sink_at_limit,
                                .form = c.form};
            if (file) batch.script.waits = {false};
            batch.script.file = file;
            const ScriptedBatchRun one = run_scripted_batch(batch);
            ASSERT_EQ(one.outcome, c.outcome) << c.name;
            // After a failed write the input is left just after the last case
            // whose answer line went out whole, whoever wrote it: exactly in
            // a file, which can be read again; elsewhere, where no next reader
            // finds it, no further on.
            const std::uint64_t consumed_when_written = consumed_after_cases(c.input, c.form, lines_in(one.written));
            const bool exact = file || c.sink_at_limit == LimitedSink::AtLimit::takes_nothing;
            const auto expect_left_after_written = [&](std::uint64_t consumed, const std::string& how) {
                if (exact) {
                    EXPECT_EQ(consumed, consumed_when_written) << how;
                } else {
                    EXPECT_LE(consumed, consumed_when_written) << how;
                }
            };
            if (c.outcome == BatchOutcome::write_failed) expect_left_after_written(one.consumed, c.name);
            for (const unsigned threads : {2U, 3U, 4U, 256U}) {
                // Chunks of a byte would take long on inputs this size.
                for (const std::size_t chunk : {std::size_t{64}, std::size_t{1000}, std::size_t{1} << 17}) {
                    batch.threads = threads;
                    batch.chunks = chunks_of(chunk);
                    batch.script.file = file;
                    const ScriptedBatchRun run = run_scripted_batch(batch);
                    EXPECT_EQ(run.outcome, one.outcome) << c.name << ", " << describe(batch);
                    EXPECT_EQ(run.flushed, one.flushed) << c.name << ", " << describe(batch);
                    if (one.outcome == BatchOutcome::write_failed) {
                        expect_left_after_written(run.consumed, c.name + (", " + describe(batch)));
                    } else {
                        if (one.outcome == BatchOutcome::read_failed) {
                            EXPECT_EQ(run.read_error, one.read_error) << c.name << ", " << describe(batch);
                        }
                        EXPECT_EQ(run.consumed, one.consumed) << c.name << ", " << describe(batch);
                        EXPECT_EQ(run.token_line, one.token_line) << c.name << ", " << describe(batch);
                        EXPECT_EQ(run.token, one.token) << c.name << ", " << describe(batch);
                    }
                    EXPECT_TRUE(run.written == one.written)
                        << c.name << ", " << describe(batch) << ": wrote " << run.written.size() << " bytes, one thread "
                        << one.written.size();
                }
            }
        }
    }
}

// A regular file that another program cuts short or adds to just after the
// reading thread has read the end of its first chunk by range, before that
// chunk's own bytes are read.
class FileThatChanges final : public InputSource {
public:
    FileThatChanges(const std::string& before, std::string after)
        : before_(before), bytes_(before), after_(std::move(after)) {}

    std::ptrdiff_t read_some(char* buffer, std::size_t capacity) override {
        const std::ptrdiff_t got = read_at(buffer, capacity, offset_);
        if (got > 0) offset_ += static_cast<std::size_t>(got);
        return got;
    }
    bool read_may_wait(char* /*buffer*/, std::size_t /*capacity*/) override { return false; }
    bool reads_at_offsets() override { return true; }
    std::uint64_t offset() override { return offset_; }
    std::ptrdiff_t read_at(char* buffer, std::size_t capacity, std::uint64_t offset) override {
        const std::lock_guard lock(mutex_);
        const auto start = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
        const std::size_t n = std::min(capacity, bytes_.size() - start);
        std::memcpy(buffer, bytes_.data() + start, n);
        return static_cast<std::ptrdiff_t>(n);
    }
    bool skip(std::uint64_t bytes) override {
        const std::lock_guard lock(mutex_);
        if (!changed_at_) {
            bytes_ = after_;
            changed_at_ = offset_;
        }
        offset_ += static_cast<std::size_t>(bytes);
        return true;
    }

    // What the reads saw: the file as it was up to where it changed, then as
    // it is.
    std::string bytes_read() const {
        const std::string& before_change = changed_at_ ? before_ : after_;
        const std::size_t at = changed_at_.value_or(0);
        return before_change.substr(0, at) + (after_.size() > at ? after_.substr(at) : "");
    }
    bool changed() const { return changed_at_.has_value(); }

private:
    std::size_t offset_ = 0;  // the reading thread's
    const std::string before_;
    std::mutex mutex_;
    std::string bytes_;  // guarded by mutex_
    const std::string after_;
    std::optional<std::size_t> changed_at_;  // guarded by mutex_
};

TEST(ChunkPipeline, AFileThatChangesWhileReadIsAnsweredAsItsReadsReturnIt) {
    // What a read returns is what is answered: as one thread reading in
    // order would answer the bytes its reads saw, the file as it was up to
    // the first chunk read by range (those before it are read in order, as
    // workers start after the first), then as it is.
    const std::string counted = make_cases(60'000, 7).input;
    const std::string values = counted.substr(counted.find('\n') + 1);
    struct Row {
        const char* name;
        std::string before;
        std::string after;
        InputForm form;
    };
    const Row rows[] = {
        {"values only, cut short at a line end", values, values.substr(0, values.find('\n', 600'000) + 1),
         InputForm::values_only},
        {"values only, cut short inside a value", values, values.substr(0, values.find('\n', 600'000) + 3),
         InputForm::values_only},
        {"values only, cut to nothing", values, "", InputForm::values_only},
        {"values only, grown", values, values + values, InputForm::values_only},
        // The count's reader reads its first 128 KiB in order.
        {"counted, cut short past the count's first read", counted, counted.substr(0, 600'000), InputForm::counted},
        {"counted, grown", counted.substr(0, 800'000), counted, InputForm::counted},
    };
    for (const Row& row : rows) {
        for (const unsigned threads : {2U, 4U}) {
            for (const std::size_t chunk : {std::size_t{4096}, std::size_t{1} << 17}) {
                FileThatChanges file(row.before, row.after);
                std::string written;
                LimitedSink sink(written, std::numeric_limits<std::size_t>::max());
                AnswerWriter writer(sink);
                BatchRun result;
                {
                    ChunkPipeline pipeline(file, writer, kept_pool(threads), row.form, chunks_of(chunk));
                    result = pipeline.run();
                }
                ASSERT_TRUE(writer.flush());
                const std::string how = std::string(row.name) + ", threads " + std::to_string(threads) +
                                        ", chunks of " + std::to_string(chunk);
                ASSERT_TRUE(file.changed()) << how;
                const ScriptedBatchRun one = run_scripted_batch(
                    {.input = file.bytes_read(), .script = {.waits = {false}}, .form = row.form});
                EXPECT_EQ(result.outcome, one.outcome) << how;
                EXPECT_TRUE(written == one.written) << how << ": wrote " << written.size() << " bytes, expected "
                                                    << one.written.size();
                EXPECT_EQ(result.consumed, one.consumed) << how;
            }
        }
    }
}

TEST(ChunkPipeline, EveryAnswerIsOutBeforeAReadThatMayWait) {
    // Pieces of five lines; the writer pauses before every third, and the
    // other reads find bytes ready. The reader waits for the answers before
    // it waits for input, as where it cannot wait for both; where it can, the
    // answers go out while it waits (the end-to-end conversations show it).
    const Cases cases = make_cases(400, 13);
    const std::vector<bool> waits = {true, false, false};
    for (const unsigned threads : THREAD_COUNTS) {
        for (const std::size_t chunk : CHUNK_BYTES) {
            ScriptedBatch batch{.threads = threads, .chunks = chunks_of(chunk)};
            batch.script.answers_while_waiting = false;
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
