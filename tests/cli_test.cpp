// The built program as its users meet it: bytes in, answer lines, error text
// and exit status out.
#include <gtest/gtest.h>

#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/process_runner.h"

namespace {

struct CliCase {
    const char* name;
    std::string input;
    std::string output;  // with "\n" line ends; rewritten for the platform
};

const std::string E18 = "1000000000000000000";
const std::string E15 = "1000000000000000";

const std::vector<CliCase>& cli_cases() {
    static const std::vector<CliCase> cases = {
        {"example", "2\n" + E15 + "\n" + E18 + "\n", "1\n28\n"},
        {"count of zero", "0\n" + E18 + "\n", ""},
        {"answers in input order",
         "10\n0\n-1\n999999999999999\n1000000000000000\n1000000000000001\n2000000000000000\n"
         "1000000000000000000\n2000000000000002000\n9223372036854775807\n-9223372036854775808\n",
         "0\n0\n0\n1\n1\n1\n28\n99\n8\n0\n"},
        {"values on one line", "3 1000000000000001 2000000000000000 " + E18, "1\n1\n28\n"},
        {"CRLF line ends", "2\r\n" + E15 + "\r\n" + E18 + "\r\n", "1\n28\n"},
        {"every white space byte", " \t\v\f\r\n2 \t\v\f\r\n" + E15 + "\f\v" + E18, "1\n28\n"},
        {"input runs out: the last value repeats", "4\n" + E18 + "\n1000000000000001\n", "28\n1\n1\n1\n"},
        {"no value at all answers for 0", "2\n", "0\n0\n"},
        {"empty input", "", ""},
        {"count is not a number", "abc\n5\n", ""},
        {"negative count", "-3\n" + E18 + "\n", ""},
        {"count with leading zeros", "0002\n" + E18 + "\n" + E18 + "\n", "28\n28\n"},
        {"double sign fails once, then reads", "3\n" + E18 + "\n--" + E15 + "\n7\n", "28\n28\n0\n"},
        {"sign then space fails once, then reads", "3\n" + E18 + "\n- " + E15 + "\n", "28\n28\n1\n"},
        {"trailing letters stop every later read", "3\n" + E15 + "abc\n" + E18 + "\n", "1\n1\n1\n"},
        {"a letter first stops every read", "2\nx " + E18 + "\n", "0\n0\n"},
        {"NUL and high bytes are not white space", std::string("2\n1000000000000001\0 5\n", 22) + "\xff", "1\n1\n"},
        {"values beyond int64 clamp", "3\n99999999999999999999\n-99999999999999999999\n00009223372036854775807\n",
         "8\n0\n8\n"},
        {"input after the last case is ignored", "1\n" + E18 + "\nnot read 5\n", "28\n"},
        {"signed count", "+1\n-" + E18 + "\n", "0\n"},
    };
    return cases;
}

TEST(Cli, AnswersEachInput) {
    for (const CliCase& c : cli_cases()) {
        const RunResult run = run_program(program_command(), {.input = c.input});
        EXPECT_EQ(run.output, with_line_ends(c.output)) << c.name;
        EXPECT_EQ(run.errors, "") << c.name;
        EXPECT_EQ(run.exit_status, 0) << c.name;
    }
}

TEST(Cli, ValuesSplitAcrossReadsGiveTheSameAnswers) {
    for (const CliCase& c : cli_cases()) {
        if (c.input.size() < 2) continue;
        const RunResult run = run_program(program_command(), {.input = c.input, .pieces = {1, 3, 2, 7}});
        EXPECT_EQ(run.output, with_line_ends(c.output)) << c.name;
        EXPECT_EQ(run.exit_status, 0) << c.name;
    }
}

TEST(Cli, CountBeyondInt32RunsAsManyCasesAsInt32Allows) {
    // 2^32 + 1 would be a single case if it wrapped; it clamps to 2^31 - 1
    // instead, so the answers go on until we stop listening.
    const std::size_t wanted = 20'000;
    const RunResult run =
        run_program(program_command(), {.input = "4294967297\n" + E15 + "\n", .stop_reading_after = wanted});
    ASSERT_GE(run.output.size(), wanted);
    const std::string line = with_line_ends("1\n");
    for (std::size_t at = 0; at + line.size() <= wanted; at += line.size()) {
        ASSERT_EQ(run.output.compare(at, line.size(), line), 0) << "at byte " << at;
    }
}

TEST(Cli, ReaderGoingAwayEndsQuietly) {
    std::string input = "200000\n";
    for (int i = 0; i < 200'000; ++i) input += E18 + "\n";
    const RunResult run = run_program(program_command(), {.input = input, .stop_reading_after = 1});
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

TEST(Cli, ReportsOutputAndInputFailures) {
    const std::vector<FailureCase> cases = {
        {"full disk", {.input = "1\n5\n", .output = OutputTarget::dev_full},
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
        const RunResult run = run_program(program_command(), c.options);
        EXPECT_EQ(run.errors, with_line_ends(c.errors)) << c.name;
        EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
    }
}

TEST(Cli, EachAnswerArrivesBeforeTheNextValueIsSent) {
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
    const RunResult run = run_program(program_command(), options, std::chrono::seconds(30));
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(sent, values.size());
    EXPECT_EQ(run.output, with_line_ends("28\n1\n99\n"));
    EXPECT_EQ(run.exit_status, 0);
}

TEST(Cli, MemoryStaysFlatAsCasesGrow) {
    auto peak_for = [](int cases) {
        const std::string path = testing::TempDir() + "cofactor_cases_" + std::to_string(cases) + ".txt";
        {
            std::ofstream file(path, std::ios::binary);
            file << cases << "\n";
            for (int i = 0; i < cases; ++i) file << 9223372036854775807 - i << "\n";
        }
        const RunResult run = run_program(program_command(), {.input_file = path});
        std::remove(path.c_str());
        EXPECT_EQ(run.exit_status, 0);
        return run.max_rss_kib;
    };
    const long small = peak_for(1'000);
    const long large = peak_for(1'000'000);
    EXPECT_LE(large, small + 1024) << "peak memory grew from " << small << " KiB to " << large << " KiB";
}

}  // namespace

namespace {

TEST(Cli, WritesInLargeBlocksToAFile) {
    // Counted with strace where it is installed.
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    // Under a launcher strace would count the emulator's writes, not the program's.
    if (program_runs_under_launcher()) GTEST_SKIP() << "runs under a launcher";
    const std::string dir = testing::TempDir();
    const std::string input = dir + "cofactor_block_input.txt";
    const std::string trace = dir + "cofactor_block_trace.txt";
    {
        std::ofstream file(input, std::ios::binary);
        file << 100000 << "\n";
        for (int i = 0; i < 100'000; ++i) file << 9223372036854775807 - std::int64_t{7} * i << "\n";
    }
    const std::string command = "strace -o " + trace + " -e trace=write " + program_command()[0] + " < " + input +
                                " > " + dir + "cofactor_block_output.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream lines(trace);
    int writes = 0;
    for (std::string line; std::getline(lines, line);) writes += line.rfind("write(", 0) == 0;
    EXPECT_GT(writes, 0);
    EXPECT_LE(writes, 40) << "100000 answers took " << writes << " write calls";
}

}  // namespace
