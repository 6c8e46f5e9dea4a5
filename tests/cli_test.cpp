// The built program as its users meet it: bytes in, answer lines, error text
// and exit status out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/command_line/available_cpus.h"
#include "driver/reading/scanf_integer_reader.h"
#include "support/process_runner.h"
#include "support/reference_rule.h"

namespace {

struct CliCase {
    const char* name;
    std::string input;
    std::string output;  // with "\n" line ends; rewritten for the platform
    std::vector<std::string> arguments = {};
    std::string errors = "";  // likewise: standard error is a text stream too
    int exit_status = 0;
};

const std::vector<std::string> NO_COUNT = {"--no-count"};

std::string not_a_number(const std::string& where_and_token) {
    return "cofactor-count: not a number at line " + where_and_token + "\n";
}


const std::string E18 = "1000000000000000000";
const std::string E15 = "1000000000000000";

std::string repeated_line(const std::string& line, int times) {
    std::string lines;
    for (int i = 0; i < times; ++i) lines += line;
    return lines;
}

// Enough values for several of the blocks that worker threads answer, and
// then a run of cases with nothing left to read, which repeat the last answer.
CliCase many_values_case() {
    const std::string values[] = {"0", "-1", "999999999999999", E15, "1000000000000001", "2000000000000000", E18,
                                  "2000000000000002000", "9223372036854775807", "-9223372036854775808"};
    const std::string answers[] = {"0", "0", "0", "1", "1", "1", "28", "99", "8", "0"};
    CliCase c{"more values than a few blocks hold", "", ""};
    const int count = 10 * 6'000;
    for (int i = 0; i < count; ++i) {
        c.input += values[i % 10] + (i % 7 == 0 ? "\r\n" : " ");
        c.output += answers[i % 10] + "\n";
    }
    for (int i = 0; i < 5'000; ++i) c.output += answers[9] + "\n";
    c.input = std::to_string(count + 5'000) + "\n" + c.input;
    return c;
}

// The same values without the count, and then a word, which must be reported
// after every answer before it.
CliCase many_values_no_count_case() {
    CliCase c = many_values_case();
    c.name = "no count: more values than a few blocks hold, then a word";
    c.input.erase(0, c.input.find('\n') + 1);
    const auto lines = std::count(c.input.begin(), c.input.end(), '\n');
    c.input += "\nword 5\n";
    c.output.resize(c.output.size() - std::size_t{5'000} * 2);  // no repeats without a count
    c.arguments = NO_COUNT;
    c.errors = not_a_number(std::to_string(lines + 2) + ": 'word'");
    c.exit_status = 1;
    return c;
}

// How the reader splits tokens is the reader table's (scanf_integer_reader_test.cpp);
// here is what only the whole program shows: the count and the cases, what a
// failed read answers, and the platform's streams.
const std::vector<CliCase>& cli_cases() {
    static const std::vector<CliCase> cases = {
        {"example", "2\n" + E15 + "\n" + E18 + "\n", "1\n28\n"},
        {"count of zero", "0\n" + E18 + "\n", ""},
        {"answers in input order",
         "10\n0\n-1\n999999999999999\n1000000000000000\n1000000000000001\n2000000000000000\n"
         "1000000000000000000\n2000000000000002000\n9223372036854775807\n-9223372036854775808\n",
         "0\n0\n0\n1\n1\n1\n28\n99\n8\n0\n"},
        {"CRLF line ends", "2\r\n" + E15 + "\r\n" + E18 + "\r\n", "1\n28\n"},
        {"input runs out: the last value repeats", "4\n" + E18 + "\n1000000000000001\n", "28\n1\n1\n1\n"},
        {"no value at all answers for 0", "2\n", "0\n0\n"},
        {"empty input", "", ""},
        {"count is not a number", "abc\n5\n", ""},
        {"negative count", "-3\n" + E18 + "\n", ""},
        // Answered once, written for every case left.
        {"count far beyond the values, after a value above 10^15", "3000\n5\n7378677391061896920\n",
         "0\n" + repeated_line("541\n", 2999)},
        {"count far beyond the values, then a word", "3000\n5\n7378677391061896920 word 5\n",
         "0\n" + repeated_line("541\n", 2999)},
        {"trailing letters stop every later read", "3\n" + E15 + "abc\n" + E18 + "\n", "1\n1\n1\n"},
        // On Windows a Ctrl-Z ends text-mode input; elsewhere it is a byte
        // no number starts with. Either way nothing after it is read.
        {"a Ctrl-Z byte ends the reading", "3\n" + E18 + "\n\x1a" + E15 + "\n", "28\n28\n28\n"},
        {"input after the last case is ignored", "1\n" + E18 + "\nnot read 5\n", "28\n"},

        // Values only: the first value is a case like any other.
        {"no count: values to the end", E15 + "\n" + E18 + " -7\t0\n2000000000000002000", "1\n28\n0\n0\n99\n", NO_COUNT},
        {"no count: empty input", "", "", NO_COUNT},
        {"no count: white space only", " \n\t\r\n\n", "", NO_COUNT},
        {"no count: CRLF line ends", E15 + "\r\n" + E18 + "\r\n", "1\n28\n", NO_COUNT},
        // A value ends at its first byte that is not a digit, as always: 12
        // is answered, and the rest of its token is what stops the reading.
        {"no count: a word stops the reading after the answers before it",
         E15 + "\n" + E18 + "\n\n  12abc 5\n", "1\n28\n0\n", NO_COUNT, not_a_number("4: 'abc'"), 1},
        {"no count: lines counted with CRLF ends", "1\r\n2\r\n\r\nx\r\n", "0\n0\n", NO_COUNT,
         not_a_number("4: 'x'"), 1},
        {"no count: a sign before a letter", "5\n-x\n", "0\n", NO_COUNT, not_a_number("2: '-x'"), 1},
        {"no count: a sign before white space", "5 - 6", "0\n", NO_COUNT, not_a_number("1: '-'"), 1},
        {"no count: a sign at the end of input", "5\n+", "0\n", NO_COUNT, not_a_number("2: '+'"), 1},
        {"no count: a long token is cut, other bytes escaped",
         "7\n\n" + std::string("\x01\\'\0\xff", 5) + "abcdefghijklmnop 8\n", "0\n", NO_COUNT,
         not_a_number("3: '\\x01\\\\\\'\\x00\\xffabcdefghijk...'"), 1},
        {"no count: a token of exactly the shown length is not cut", "0123456789abcdefghijklmnop",
         "0\n", NO_COUNT, not_a_number("1: 'abcdefghijklmnop'"), 1},

        // More values than a few blocks hold, so that workers answer them.
        many_values_case(),
        many_values_no_count_case(),
    };
    return cases;
}

// Each value gives the same answer bytes whatever the number of threads; the
// rows with more values than a block holds are the ones that start workers.
class CliOnThreads : public testing::TestWithParam<unsigned> {
protected:
    static std::vector<std::string> program(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.end(), {"--threads", std::to_string(GetParam())});
        return program_command(arguments);
    }
};

INSTANTIATE_TEST_SUITE_P(Threads, CliOnThreads, testing::ValuesIn(TESTED_THREAD_COUNTS),
                         [](const testing::TestParamInfo<unsigned>& tested) { return std::to_string(tested.param); });

TEST_P(CliOnThreads, AnswersEachInputWholeOrSplitAcrossReads) {
    // Split, tokens are cut across reads too: the one in a message must be
    // shown whole.
    const std::vector<std::size_t> deliveries[] = {{}, {1, 3, 2, 7}};
    for (const std::vector<std::size_t>& pieces : deliveries) {
        const std::string how = pieces.empty() ? "" : " (split across reads)";
        for (const CliCase& c : cli_cases()) {
            // Sent a few bytes at a time, a large input would take minutes.
            if (!pieces.empty() && (c.input.size() < 2 || c.input.size() > 1000)) continue;
            const RunResult run = run_program(program(c.arguments), {.input = c.input, .pieces = pieces});
            EXPECT_FALSE(run.timed_out) << c.name << how;
            EXPECT_EQ(run.output, with_line_ends(c.output)) << c.name << how;
            EXPECT_EQ(run.errors, with_line_ends(c.errors)) << c.name << how;
            EXPECT_EQ(run.exit_status, c.exit_status) << c.name << how;
        }
    }
}

TEST_P(CliOnThreads, CountBeyondInt32RunsAsManyCasesAsInt32Allows) {
    // 2^32 + 1 would be a single case if it wrapped; it clamps to 2^31 - 1
    // instead, so the answers go on until we stop listening.
    const std::size_t wanted = 20'000;
    const RunResult run =
        run_program(program(), {.input = "4294967297\n" + E15 + "\n", .stop_reading_after = wanted});
    ASSERT_GE(run.output.size(), wanted);
    const std::string line = with_line_ends("1\n");
    for (std::size_t at = 0; at + line.size() <= wanted; at += line.size()) {
        ASSERT_EQ(run.output.compare(at, line.size(), line), 0) << "at byte " << at;
    }
}

TEST_P(CliOnThreads, ReaderGoingAwayEndsQuietly) {
    std::string input = "200000\n";
    for (int i = 0; i < 200'000; ++i) input += E18 + "\n";
    const RunResult run = run_program(program(), {.input = input, .stop_reading_after = 1});
    EXPECT_EQ(run.errors, "");
    EXPECT_NE(run.exit_status, 0);  // ended by SIGPIPE, or exit 1 where it is ignored
}

struct FailureCase {
    const char* name;
    RunOptions options;
    std::string errors;  // with "\n" line ends; standard error is a text stream too
    int exit_status;
    bool under_wine = true;  // false where Wine cannot stand in for Windows
};

TEST_P(CliOnThreads, ReportsOutputAndInputFailures) {
    const std::vector<FailureCase> cases = {
        {"full disk", {.input = "1\n5\n", .output = OutputTarget::dev_full},
         "cofactor-count: write error: No space left on device\n", 1},
        // The answer to 5 is due out before the program waits for 6.
        {"full disk with an answer pending and more input coming",
         {.input = "3\n5\n6\n7\n", .pieces = {4}, .output = OutputTarget::dev_full},
         "cofactor-count: write error: No space left on device\n", 1},
        {"closed standard output", {.input = "1\n5\n", .output = OutputTarget::closed},
         "cofactor-count: write error: Bad file descriptor\n", 1},
        {"closed standard output with nothing to write", {.input = "0\n", .output = OutputTarget::closed}, "", 0},
        // Windows cannot open a directory as a stream to read, so a Windows
        // program never meets one as standard input; Wine hands it something
        // no Windows would. Wine also opens its working directory onto a free
        // descriptor 0, so under Wine a closed input is that same directory.
        {"closed standard input", {.input_closed = true}, "cofactor-count: read error: Bad file descriptor\n", 1,
         false},
        {"input is a directory", {.input_file = "/"}, "cofactor-count: read error: Is a directory\n", 1, false},
    };
    for (const FailureCase& c : cases) {
        if (program_is_windows() && !c.under_wine) continue;
        const RunResult run = run_program(program(), c.options);
        EXPECT_EQ(run.errors, with_line_ends(c.errors)) << c.name;
        EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
    }
}

TEST_P(CliOnThreads, EachAnswerArrivesBeforeTheNextValueIsSent) {
    // The next value is sent only once the previous answer has been seen;
    // if the program held answers back while waiting for input, this would
    // hang until the time limit.
    const std::vector<std::string> values = {E18, E15, "2000000000000002000"};
    const std::vector<std::string> answers = {"28\n", "1\n", "99\n"};
    std::size_t sent = 1;
    RunOptions options;
    options.input = "3\n" + values[0] + "\n";
    options.on_output = [&](const std::string& output) -> std::string {
        std::string expected;
        for (std::size_t i = 0; i < sent; ++i) expected += with_line_ends(answers[i]);
        if (output != expected || sent == values.size()) return "";
        return values[sent++] + "\n";
    };
    const RunResult run = run_program(program(), options, std::chrono::seconds(30));
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(sent, values.size());
    EXPECT_EQ(run.output, with_line_ends("28\n1\n99\n"));
    EXPECT_EQ(run.exit_status, 0);
}

std::string write_temp_file(const std::string& name, const std::string& bytes) {
    std::string path = scratch_path(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool BUILT_WITH_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool BUILT_WITH_SANITIZER = true;
#else
constexpr bool BUILT_WITH_SANITIZER = false;
#endif
#else
constexpr bool BUILT_WITH_SANITIZER = false;
#endif

// An input of about `bytes` bytes of one shape, with what the program is to
// be given and is to end with.
struct InputShape {
    const char* name;
    // Writes the input to `file`, about `bytes` bytes.
    void (*write)(std::ofstream& file, long bytes);
    std::vector<std::string> arguments;
    int exit_status;
};

void write_repeated(std::ofstream& file, const std::string& piece, long bytes) {
    std::string block;
    while (block.size() < 65536) block += piece;
    for (long written = 0; written < bytes; written += static_cast<long>(block.size())) file << block;
}

const InputShape INPUT_SHAPES[] = {
    {"values one per line",
     [](std::ofstream& file, long bytes) {
         const long cases = bytes / 20;
         file << cases << "\n";
         for (long i = 0; i < cases; ++i) file << 9223372036854775807 - i << "\n";
     },
     {}, 0},
    // Many reads with no white space between them.
    {"values joined by signs",
     [](std::ofstream& file, long bytes) {
         file << bytes / 17 << "\n";
         write_repeated(file, "1000000000000001-", bytes);
     },
     {}, 0},
    {"a counted run of signs",
     [](std::ofstream& file, long bytes) {
         file << bytes << "\n";
         write_repeated(file, "+-", bytes);
     },
     {}, 0},
    {"a long digit run",
     [](std::ofstream& file, long bytes) {
         file << "2\n";
         write_repeated(file, "7", bytes);
         file << "\n5\n";
     },
     {}, 0},
    // A value glued to a word: the reading stops where the word starts.
    {"a long word",
     [](std::ofstream& file, long bytes) {
         file << "7\n";
         write_repeated(file, "0", 5000);
         file << "x";
         write_repeated(file, "y", bytes);
     },
     {"--no-count"}, 1},
};

// What one thread beyond the reading thread may cost once, whatever the
// input's size: its stack and its share of the allocator, and under an
// emulator the emulator's own state for it. Natively up to some 16 KiB (7.2
// to 7.9 MiB at 256 threads on an idle machine from 4 to 40 MB, 6.1 to 7.5
// MiB once under load). qemu-aarch64 keeps 0.6 to 1.3 MiB per emulated CPU,
// Wine about 1 MiB per thread, qemu-i386 some 0.15 MiB (2027-01-03, 1 to 32
// threads).
long once_per_worker_kib() { return program_runs_under_launcher() ? 1536 : 16; }

TEST(Cli, MemoryStaysFlatAsTheInputGrowsWhateverItsShape) {
    auto peak_for = [](const InputShape& shape, long bytes, const std::vector<std::string>& arguments) {
        // Written as it is made: a child starts in this process's memory,
        // so its peak would count this process's own peak.
        const std::string path = scratch_path("cofactor_shape_" + std::to_string(bytes) + ".txt");
        {
            std::ofstream file(path, std::ios::binary);
            shape.write(file, bytes);
        }
        const RunResult run =
            run_program(program_command(arguments), {.input_file = path, .output = OutputTarget::dev_null});
        std::remove(path.c_str());
        EXPECT_EQ(run.exit_status, shape.exit_status) << shape.name << ": " << run.errors;
        return run.max_rss_kib;
    };
    // At one thread, a few, and counts where there are more threads than
    // chunks in flight; under an emulator at one and at the default (0),
    // one per CPU, which on a large machine is already many emulated
    // threads. At one thread no worker starts and the growth allowed is
    // the least: a program that kept one chunk in four grew 1.1 to 1.5 MiB
    // from 4 to 10 MB there, natively and under qemu-aarch64, and failed.
    // From 4 MB on the input is twice the chunks in flight or more, so each
    // reaches the budget for them. From 1 MB the peak stays under the bound.
    std::vector<unsigned> thread_counts = {1, 0};
    if (!program_runs_under_launcher()) thread_counts = {1, 2, 4, 256};
    for (const InputShape& shape : INPUT_SHAPES) {
        for (const unsigned threads : thread_counts) {
            std::vector<std::string> arguments = shape.arguments;
            if (threads != 0) arguments.insert(arguments.end(), {"--threads", std::to_string(threads)});
            const unsigned started_at_most = threads != 0 ? threads : default_thread_count();
            const std::string how = std::string(shape.name) + ", " +
                                    (threads != 0 ? "--threads " + std::to_string(threads)
                                                  : "default threads (" + std::to_string(started_at_most) + ")");
            // Threads start as the input calls for them, and which of them
            // ever get a chunk depends on the machine's load more than on
            // the input: what each costs once may fall on the larger input
            // alone, bounded by the threads that may start. The largest
            // input grows by at least twice that allowance, so that a
            // program keeping half of what it adds fails on many threads too.
            const long allowed_growth_kib = 1024 + once_per_worker_kib() * (static_cast<long>(started_at_most) - 1);
            const long largest = std::max(10'000'000L, 4'000'000 + 2 * (allowed_growth_kib * 1024));
            const long peaks[] = {peak_for(shape, 1'000'000, arguments), peak_for(shape, 4'000'000, arguments),
                                  peak_for(shape, largest, arguments)};
            EXPECT_LE(peaks[2], peaks[1] + allowed_growth_kib)
                << how << ": peak memory grew from " << peaks[1] << " KiB at 4 MB to " << peaks[2] << " KiB at "
                << largest / 1'000'000 << " MB";
            // An emulator's own memory would count too, and so would a
            // sanitizer's shadow memory: the sanitizer builds build this test
            // and the program with the same flags.
            if (!program_runs_under_launcher() && !BUILT_WITH_SANITIZER) {
                for (const long peak : peaks) EXPECT_LT(peak, 16 * 1024) << how << ": peak memory " << peak << " KiB";
            }
        }
    }
}

// Values whose answers vary, repeated to `count`, with the count first.
struct CountedCases {
    std::string input;
    std::string answers;
};

CountedCases counted_cases(int count) {
    std::vector<std::string> lines;
    for (std::int64_t i = 0; i < 1000; ++i) {
        const std::int64_t value = 9223372036854775807 - i * 9'007'199'254'740'993;
        lines.push_back(std::to_string(value) + " " + std::to_string(reference_count(value)) + "\n");
    }
    CountedCases cases{std::to_string(count) + "\n", ""};
    for (int i = 0; i < count; ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i) % lines.size()];
        const std::size_t space = line.find(' ');
        cases.input += line.substr(0, space) + "\n";
        cases.answers += line.substr(space + 1);
    }
    return cases;
}

// `count` values joined by signs, with no white space after the count.
CountedCases glued_cases(int count) {
    const std::string value = "1000000000000001";
    CountedCases cases{std::to_string(count) + "\n", ""};
    for (int i = 0; i < count; ++i) {
        cases.input += (i == 0 ? "" : "-") + value;
        cases.answers += std::to_string(reference_count(i == 0 ? 1000000000000001 : -1000000000000001)) + "\n";
    }
    return cases;
}

TEST(Cli, RunsUnderLimitsOnMemory) {
    // The limit would hold the emulator too, and a sanitizer reserves far
    // more address space, and stack, than any limit here.
    if (program_runs_under_launcher()) GTEST_SKIP() << "a memory limit would constrain the launcher itself";
    if (BUILT_WITH_SANITIZER) GTEST_SKIP() << "a sanitizer's shadow memory needs more than the limits";
    // 40 MB of address space holds the program with room to spare, but not
    // the stacks of 256 threads: those that start answer, in the slots there
    // is memory for. At 10 MB the program may not even start: then it must
    // say so. A stack of 24 KiB holds what the straightforward program
    // needs: no buffer of the program's is on it.
    struct Row {
        const char* limit;
        bool must_run;
    };
    const Row rows[] = {{"ulimit -v 40000", true}, {"ulimit -v 10000", false}, {"ulimit -s 24", true}};
    const CountedCases inputs[] = {counted_cases(3), counted_cases(300'000), glued_cases(300'000)};
    // From a pipe, and from a file, whose ranges the workers claim in chunks
    // larger than a pipe's: one that cannot have them reads on in order.
    const std::string path = scratch_path("cofactor_memory_limit.txt");
    for (const Row& row : rows) {
        for (const CountedCases& cases : inputs) {
            {
                std::ofstream file(path, std::ios::binary | std::ios::trunc);
                file << cases.input;
            }
            for (const char* threads : {"1", "2", "4", "256"}) {
                for (const bool from_file : {false, true}) {
                    std::vector<std::string> command = {"sh", "-c", std::string(row.limit) + R"(; exec "$0" "$@")"};
                    for (const std::string& part : program_command({"--threads", threads})) command.push_back(part);
                    const RunResult run = from_file ? run_program(command, {.input_file = path})
                                                    : run_program(command, {.input = cases.input});
                    const std::string how = std::string(row.limit) + ", --threads " + threads + ", " +
                                            std::to_string(cases.answers.size()) + " bytes of answers" +
                                            (from_file ? ", from a file" : "");
                    if (row.must_run || run.exit_status == 0) {
                        EXPECT_EQ(run.exit_status, 0) << how << ": " << run.errors;
                        EXPECT_TRUE(run.output == cases.answers) << how << ": wrote " << run.output.size() << " bytes";
                        EXPECT_EQ(run.errors, "") << how;
                    } else {
                        EXPECT_EQ(run.exit_status, 1) << how << ": " << run.errors;
                        EXPECT_EQ(run.errors, "cofactor-count: out of memory\n") << how;
                        EXPECT_EQ(run.output, cases.answers.substr(0, run.output.size())) << how;
                    }
                }
            }
        }
    }
    std::remove(path.c_str());
}

// The kernels the program's --help lists after `label`: "Rule kernels this
// CPU runs: " or "Rule kernels it cannot: ".
std::vector<std::string> kernels_help_lists(const std::string& label) {
    std::vector<std::string> command = program_command();
    command.emplace_back("--help");
    const std::string help = run_program(command, {}).output;
    const std::size_t start = help.find(label);
    if (start == std::string::npos) return {};
    std::vector<std::string> names;
    std::string name;
    for (std::size_t at = start + label.size(); at < help.size() && help[at] != '\n' && help[at] != '\r'; ++at) {
        if (help[at] == ',') {
            names.push_back(name);
            name.clear();
        } else if (help[at] != ' ') {
            name += help[at];
        }
    }
    names.push_back(name);
    return names;
}

struct CommandCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string output_start;  // with "\n" line ends
    std::string errors;
    int exit_status;
};

// What an unknown kernel name is answered with: every kernel --help lists,
// those this CPU runs and those it cannot.
std::string kernels_in_help() {
    std::string names;
    for (const char* label : {"Rule kernels this CPU runs: ", "Rule kernels it cannot: "}) {
        for (const std::string& name : kernels_help_lists(label)) names.append(names.empty() ? "" : ", ").append(name);
    }
    return names;
}

TEST(Cli, AnswersItsCommandLineWithoutReadingInput) {
    const std::string try_help = "Try 'cofactor-count --help'.\n";
    const std::vector<CommandCase> cases = {
        {"--help", {"--help"}, "Usage: cofactor-count [OPTION]... < INPUT\n", "", 0},
        {"--version", {"--version"}, "cofactor-count " COFACTOR_VERSION "\n", "", 0},
        {"unknown option", {"--bogus"}, "", "cofactor-count: unrecognized option '--bogus'\n" + try_help, 2},
        {"no threads", {"--threads", "0"}, "",
         "cofactor-count: option '--threads': '0' is not a whole number from 1 to 256\n" + try_help, 2},
        {"--version names the kernel chosen", {"--kernel", "portable", "--version"},
         "cofactor-count " COFACTOR_VERSION "\nrule kernel: portable\n", "", 0},
        {"unknown kernel", {"--kernel", "sse41"}, "",
         "cofactor-count: option '--kernel': no rule kernel is named 'sse41'; the names are " + kernels_in_help() +
             "\n" + try_help,
         2},
        {"an operand",
         {"cases.txt"},
         "",
         "cofactor-count: unexpected operand 'cases.txt'; the cases come on standard input, as in "
         "'cofactor-count < cases.txt'\n" + try_help,
         2},
    };
    for (const CommandCase& c : cases) {
        // Standard input stays open with nothing in it: a read would wait.
        const RunResult run = run_program(program_command(c.arguments), {.keep_input_open = true}, std::chrono::seconds(30));
        EXPECT_FALSE(run.timed_out) << c.name << ": waited for input";
        EXPECT_EQ(run.output.substr(0, with_line_ends(c.output_start).size()), with_line_ends(c.output_start)) << c.name;
        if (c.output_start.empty()) {
            EXPECT_EQ(run.output, "") << c.name;
        }
        EXPECT_EQ(run.errors, with_line_ends(c.errors)) << c.name;
        EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
    }
}

TEST(Cli, EveryKernelTheCpuRunsGivesTheSameAnswers) {
    const std::vector<std::string> kernels = kernels_help_lists("Rule kernels this CPU runs: ");
    ASSERT_FALSE(kernels.empty()) << "--help names no kernel";
    EXPECT_EQ(kernels.front(), "portable");
    for (const std::string& kernel : kernels) {
        for (const CliCase& c : cli_cases()) {
            std::vector<std::string> arguments = c.arguments;
            arguments.insert(arguments.end(), {"--threads", "2", "--kernel", kernel});
            const RunResult run = run_program(program_command(arguments), {.input = c.input});
            EXPECT_EQ(run.output, with_line_ends(c.output)) << kernel << ": " << c.name;
            EXPECT_EQ(run.exit_status, c.exit_status) << kernel << ": " << c.name;
        }
    }
}

// Runs `command` `runs` times in turn on one open file, as the commands of a
// script share its standard input, and then reads what is left, as a `cat`
// after them would.
struct SharedFileRuns {
    std::vector<RunResult> runs;
    std::string rest;
};

SharedFileRuns runs_on_one_file(const std::vector<std::string>& command, const std::string& path, int runs) {
    SharedFileRuns result;
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        ADD_FAILURE() << path << ": " << std::strerror(errno);
        return result;
    }
    for (int i = 0; i < runs; ++i) result.runs.push_back(run_program(command, {.input_descriptor = file}));
    char buffer[65536];
    for (ssize_t got; (got = ::read(file, buffer, sizeof buffer)) > 0;) result.rest.append(buffer, static_cast<std::size_t>(got));
    ::close(file);
    return result;
}

// The bytes of an open file from where it stands to its end.
std::string rest_of(int file) {
    std::string rest;
    char buffer[65536];
    for (ssize_t got; (got = ::read(file, buffer, sizeof buffer)) > 0;) rest.append(buffer, static_cast<std::size_t>(got));
    return rest;
}

TEST_P(CliOnThreads, LeavesAFileJustAfterTheLastAnswerWrittenWhenTheOutputFails) {
    // Wherever the output stops, the next reader of the file finds every
    // case whose answer line did not go out whole, and none that did, at any
    // thread count, however far the reading got: a full disk takes no
    // answer; a file at its size limit takes part of a block, the write
    // after it failing; memory runs out with answers handed on.
    const std::size_t cases = 100'000;
    std::string values;  // a value a line
    for (std::size_t i = 0; i < cases; ++i) values += std::to_string(1000000000000000000 + 977 * i) + "\n";
    // The lines of `values` from the `first`th (from 0) on.
    const auto lines_from = [&](std::size_t first) {
        std::size_t at = 0;
        for (std::size_t line = 0; line < first && at < values.size(); ++line) at = values.find('\n', at) + 1;
        return values.substr(at);
    };
    struct Form {
        const char* name;
        std::string file;
        std::vector<std::string> arguments;
    };
    const Form forms[] = {{"counted", "100000\n" + values, {}}, {"no count", values, NO_COUNT}};
    struct Row {
        const char* name;
        // Run in `sh` before the program, whose output goes to a file; none:
        // the output is a full disk.
        std::string limit;
        bool under_launcher_or_sanitizer;
    };
    // 512 bytes a unit where sh is dash, 1024 where it is bash: either way
    // three points in blocks of about 64 KiB. Memory runs out at either
    // limit with some thread counts, or not at all: the offset must hold
    // whichever.
    const Row rows[] = {
        {"a full disk", "", true},
        {"a file size limit", "trap '' XFSZ; ulimit -f 100", true},
        {"another file size limit", "trap '' XFSZ; ulimit -f 150", true},
        {"a third file size limit", "trap '' XFSZ; ulimit -f 333", true},
        {"out of memory", "ulimit -v 6400", false},
        {"out of memory, later", "ulimit -v 7400", false},
    };
    // At 256 threads too, once, where most fail to start under a memory limit.
    std::vector<unsigned> thread_counts = {GetParam()};
    if (GetParam() == TESTED_THREAD_COUNTS[std::size(TESTED_THREAD_COUNTS) - 1]) thread_counts.push_back(256);
    const std::string tag = std::to_string(GetParam());
    const std::string output_path = scratch_path("cofactor_failing_output_" + tag + ".txt");
    for (const Row& row : rows) {
        if (!row.under_launcher_or_sanitizer && (program_runs_under_launcher() || BUILT_WITH_SANITIZER)) continue;
        if (!row.limit.empty() && program_runs_under_launcher()) continue;  // the limit would hold the emulator
        for (const Form& form : forms) {
            for (const unsigned threads : thread_counts) {
                const std::string how = std::string(row.name) + ", " + form.name + ", --threads " + std::to_string(threads);
                const std::string path = write_temp_file("cofactor_full_" + tag + ".txt", form.file);
                const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_GE(file, 0) << path;
                std::vector<std::string> arguments = form.arguments;
                arguments.insert(arguments.end(), {"--threads", std::to_string(threads)});
                RunResult run;
                std::string output;
                if (row.limit.empty()) {
                    run = run_program(program_command(arguments), {.input_descriptor = file, .output = OutputTarget::dev_full});
                } else {
                    std::vector<std::string> command = {"sh", "-c", row.limit + R"(; exec "$0" "$@" > ")" + output_path + "\""};
                    for (const std::string& part : program_command(arguments)) command.push_back(part);
                    run = run_program(command, {.input_descriptor = file});
                    std::ifstream written(output_path, std::ios::binary);
                    output.assign(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>());
                }
                const std::string rest = rest_of(file);
                ::close(file);
                std::remove(path.c_str());
                // Just after the value of the last case answered, or, with
                // none, after the count; before the count was read (memory
                // ran out), nothing of the file is used.
                const auto answered = static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
                const bool counted = form.arguments.empty();
                std::string expected = "\n" + lines_from(answered);
                if (answered == 0 && (!counted || rest == form.file)) expected = form.file;
                if (run.exit_status == 0) {
                    // Memory enough after all: the batch ran to its end,
                    // which without a count is the end of the file.
                    EXPECT_EQ(answered, cases) << how;
                    if (!counted) expected = "";
                } else {
                    EXPECT_EQ(run.exit_status, 1) << how;
                    EXPECT_NE(run.errors, "") << how;
                }
                EXPECT_EQ(rest.size(), expected.size()) << how << ": " << answered << " answers out; " << run.errors;
                EXPECT_TRUE(rest == expected) << how << ": the next reader starts at "
                                              << testing::PrintToString(rest.substr(0, 40));
            }
        }
    }
    std::remove(output_path.c_str());
}

struct LeftoverCase {
    const char* name;
    std::string file;
    int runs;
    std::vector<std::string> arguments = {};  // for both programs
    std::string errors = "";  // the program's, with "\n" line ends
    int exit_status = 0;      // both programs'
    // What the scanf version leaves, where the row is about it.
    std::optional<std::string> rest = std::nullopt;
};

TEST_P(CliOnThreads, LeavesTheRestOfAFileForTheNextReaderAsScanfDoes) {
    // Far longer than the program's read block, with CRLF lines, so that on
    // Windows the bytes given back are counted in the file's own bytes.
    std::string long_file = "30000\r\n";
    for (int i = 0; i < 30'000; ++i) long_file += std::to_string(1000000000000000000 + std::int64_t{977} * i) + "\r\n";
    long_file += "2\r\n" + E18 + "\r\n" + E15 + "\r\n";
    for (int i = 0; i < 20'000; ++i) long_file += "line " + std::to_string(i) + " of what the next reader wants\r\n";

    // Values only, ending in a long word that begins a few bytes before the
    // read block ends: to show it the program reads on past the block, and
    // still leaves the file at the word. "\n" alone, so that the block ends
    // there on Windows too.
    std::string values_then_word;
    std::size_t lines = 0;
    while (values_then_word.size() < CaseReader::BUFFER_SIZE - 40) {
        values_then_word += std::to_string(1000000000000000000 + std::int64_t{977} * static_cast<std::int64_t>(lines)) + "\n";
        ++lines;
    }
    values_then_word.append(CaseReader::BUFFER_SIZE - 5 - values_then_word.size(), ' ');
    values_then_word += std::string(40, 'w') + "\nwhat the next reader wants\n";

    // Values above 10^15, so that worker threads answer them, and so many
    // that the input ends far past the program's first reads: a reader that
    // ran ahead must give back all it read beyond the last byte used.
    std::string many_values;
    const int many = 300'000;
    for (int i = 0; i < many; ++i) many_values += std::to_string(1000000000000000000 + std::int64_t{977} * i) + "\n";
    const std::string after_many = std::to_string(many + 1) + ": ";
    const std::string first_half(many_values.begin(), many_values.begin() + static_cast<std::ptrdiff_t>(many_values.size() / 2));
    const std::string second_half(many_values, first_half.size());

    const std::vector<LeftoverCase> cases = {
        {"back-to-back batches, one per run", "2\n" + E15 + "\n" + E18 + "\n1\n" + E18 + "\nrest\n", 2},
        {"a count of 0, then text", "0\nhello\n", 1},
        {"a word stops the reading, then text", "3\n" + E18 + "\nstop here\nmore\n", 1},
        {"CRLF line ends", "1\r\n" + E18 + "\r\nnext\r\n", 1},
        {"white space after the last case", "1\n" + E18 + " \t \n\n", 1},
        {"white space to the end, read while looking for a value", "2\n" + E18 + " \n\n", 1},
        {"a Ctrl-Z after the last case", "1\n" + E18 + "\x1a" + "more\n", 1},
        {"a Ctrl-Z where a value is due", "2\n" + E18 + "\n\x1a" + E15 + "\n", 1},
        {"a file larger than the read block, the rest far past it", long_file, 2},
        {"no count: a word stops the reading, then text", E15 + "\n" + E18 + "\nstop here\nmore\n", 1, NO_COUNT,
         not_a_number("3: 'stop'"), 1},
        {"no count: the sign before a word is consumed", "5 -x rest\n", 1, NO_COUNT, not_a_number("1: '-x'"), 1},
        {"no count: CRLF line ends", E18 + "\r\n" + E15 + "\r\nnext\r\n", 1, NO_COUNT, not_a_number("3: 'next'"), 1},
        {"no count: white space to the end", E18 + "\n \n", 1, NO_COUNT},
        {"no count: a word across the end of the read block", values_then_word, 1, NO_COUNT,
         not_a_number(std::to_string(lines + 1) + ": '" + std::string(16, 'w') + "...'"), 1},

        // One byte left after each way a run ends: a program that kept it,
        // or gave back one byte too many, shows here.
        {"the count reached: the last line end is left", "2\n5\n6\n", 1, {}, "", 0, "\n"},
        {"the count reached: the space after the last value is left", "2 5 6 ", 1, {}, "", 0, " "},
        {"a count of 0: the line end after it is left", "0\n", 1, {}, "", 0, "\n"},
        {"a negative count: the line end after it is left", "-3\n", 1, {}, "", 0, "\n"},
        {"a word where the count is due is left", "x", 1, {}, "", 0, "x"},
        {"a sign before a word where the count is due is used", "-x", 1, {}, "", 0, "x"},
        {"the count runs into a word, which is left", "3\n5\nx", 1, {}, "", 0, "x"},
        {"a failed read uses the sign before a word", "3\n5\n-x", 1, {}, "", 0, "x"},
        {"a failed read uses a sign before white space", "2\n5\n- ", 1, {}, "", 0, " "},
        {"the count runs past the end: nothing is left", "3\n5\n", 1, {}, "", 0, ""},
        {"no count: the word is left", "5\nx", 1, NO_COUNT, not_a_number("2: 'x'"), 1, "x"},
        {"no count: a sign alone is used, the white space after it left", "5\n- ", 1, NO_COUNT,
         not_a_number("2: '-'"), 1, " "},
        {"no count: to the end, nothing is left", "5\n6\n", 1, NO_COUNT, "", 0, ""},
        {"many values, the count reached: the last line end is left", std::to_string(many) + "\n" + many_values, 1,
         {}, "", 0, "\n"},
        {"many values, then a word the count runs into", std::to_string(many + 1) + "\n" + many_values + "x", 1, {},
         "", 0, "x"},
        {"many values after a count of 0 are all left", "0\n" + many_values, 1, {}, "", 0, "\n" + many_values},
        {"no count: many values, then a word", many_values + "x", 1, NO_COUNT, not_a_number(after_many + "'x'"), 1,
         "x"},
        // Past the first chunks the workers claim the file's ranges: the run
        // ends inside one with later ones answered, at a word or a digit run
        // longer than a chunk in the middle, or where the file ends in a value.
        {"many values, the count reached in the middle", std::to_string(many / 2) + "\n" + many_values, 1},
        {"many values, a word in the middle", std::to_string(many + 1) + "\n" + first_half + "stop\n" + second_half, 1},
        {"many values, a digit run longer than a chunk in the middle, then the rest",
         std::to_string(many / 2 + 1) + "\n" + first_half + std::string(600'000, '7') + "\n" + second_half, 1},
        {"no count: many values, the file ending in a value", many_values + "123", 1, NO_COUNT},
    };
    for (const LeftoverCase& c : cases) {
        const std::string path = write_temp_file("cofactor_leftover_" + std::to_string(GetParam()) + ".txt", c.file);
        std::vector<std::string> reference = {SCANF_REFERENCE_PATH};
        reference.insert(reference.end(), c.arguments.begin(), c.arguments.end());
        const SharedFileRuns expected = runs_on_one_file(reference, path, c.runs);
        const SharedFileRuns actual = runs_on_one_file(program(c.arguments), path, c.runs);
        std::remove(path.c_str());
        ASSERT_EQ(actual.runs.size(), expected.runs.size()) << c.name;
        for (std::size_t i = 0; i < actual.runs.size(); ++i) {
            EXPECT_EQ(actual.runs[i].output, with_line_ends(expected.runs[i].output)) << c.name << ", run " << i + 1;
            EXPECT_EQ(actual.runs[i].errors, with_line_ends(c.errors)) << c.name << ", run " << i + 1;
            EXPECT_EQ(actual.runs[i].exit_status, c.exit_status) << c.name << ", run " << i + 1;
            EXPECT_EQ(expected.runs[i].exit_status, c.exit_status) << c.name << ", run " << i + 1 << " (scanf version)";
        }
        if (c.rest) {
            EXPECT_TRUE(expected.rest == *c.rest)
                << c.name << ": the scanf version left " << testing::PrintToString(expected.rest.substr(0, 200));
        }
        EXPECT_EQ(actual.rest.size(), expected.rest.size()) << c.name;
        // Escaped, so that a lone line end or space left shows.
        EXPECT_TRUE(actual.rest == expected.rest)
            << c.name << ": left " << testing::PrintToString(actual.rest.substr(0, 200)) << " instead of "
            << testing::PrintToString(expected.rest.substr(0, 200));
    }
}


TEST(Cli, WritesInLargeBlocksToAFile) {
    // Counted with strace where it is installed.
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    // Under a launcher strace would count the emulator's writes, not the program's.
    if (program_runs_under_launcher()) GTEST_SKIP() << "runs under a launcher";
    const std::string trace = scratch_path("cofactor_block_trace.txt");
    std::string cases = "100000\n";
    for (int i = 0; i < 100'000; ++i) cases += std::to_string(9223372036854775807 - std::int64_t{7} * i) + "\n";
    const std::string input = write_temp_file("cofactor_block_input.txt", cases);
    const std::string command = "strace -o " + trace + " -e trace=write " + program_command()[0] + " < " + input +
                                " > " + scratch_path("cofactor_block_output.txt");
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream lines(trace);
    int writes = 0;
    for (std::string line; std::getline(lines, line);) writes += line.rfind("write(", 0) == 0;
    EXPECT_GT(writes, 0);
    EXPECT_LE(writes, 40) << "100000 answers took " << writes << " write calls";
    lines.close();
    for (const std::string& path : {trace, input, scratch_path("cofactor_block_output.txt")}) std::remove(path.c_str());
}

}  // namespace
