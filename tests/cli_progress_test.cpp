// --progress as its users meet it: lines on standard error to a file or a
// terminal, the answers on standard output untouched, at every thread count,
// with and without a count, from a file and a pipe, and at the errors that
// end a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process_runner.h"
#include "support/terminal_runner.h"

namespace {

const std::string NUMBER = R"((\d+) values, (\d+ B|[\d.]+ [KMGT]iB) read)";
const std::string RATES = R"(, [\d.]+( [kMG])? values/s, [\d.]+ ([KMGT]i)?B/s)";
const std::regex UPDATE(NUMBER + RATES + R"((, \d+%(, \d+(:\d\d){1,2} left)?)?)");
const std::regex FINAL(NUMBER + R"( in \d+(:\d\d){1,2}\.\d)" + RATES + R"((, \d+%)?)");

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The program with its standard error going to `errors_path`, a file.
std::vector<std::string> with_errors_to_file(const std::string& errors_path, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"sh", "-c", "exec \"$@\" 2>\"$0\"", errors_path};
    const std::vector<std::string> program = program_command(arguments);
    command.insert(command.end(), program.begin(), program.end());
    return command;
}

// The lines of a text stream, without their line ends; an unended last line
// is kept as it is.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The progress lines of standard error to a file, checked as far as they
// can be without knowing the timing: updates, then one last line, every
// line whole, the counts never going down. Returns the last line's matches;
// `rest` gets what follows it.
std::smatch check_progress_lines(const std::string& errors, std::vector<std::string>& lines, std::string& rest,
                                 const std::string& name) {
    std::smatch final_match;
    EXPECT_TRUE(errors.empty() || errors.substr(errors.size() - program_line_end().size()) == program_line_end())
        << name << ": the last line is not ended";
    lines = lines_of(errors);
    std::uint64_t values_before = 0;
    std::size_t at = 0;
    for (; at < lines.size(); ++at) {
        std::smatch match;
        if (std::regex_match(lines[at], final_match, FINAL)) break;
        if (!std::regex_match(lines[at], match, UPDATE)) {
            ADD_FAILURE() << name << ": not a progress line: '" << lines[at] << "'";
            break;
        }
        const std::uint64_t values = std::stoull(match[1]);
        EXPECT_GE(values, values_before) << name << ": " << lines[at];
        values_before = values;
    }
    EXPECT_LT(at, lines.size()) << name << ": no last line in\n" << errors;
    for (std::size_t i = at + 1; i < lines.size(); ++i) rest += lines[i] + "\n";
    return final_match;
}

// Values above 10^15 (so that each block is worth a worker), several blocks
// of them, CRLF line ends here and there.
std::string many_values(int count) {
    std::string values;
    for (int i = 0; i < count; ++i) {
        values += std::to_string(1000000000000000000 + std::int64_t{977} * i) + (i % 7 == 0 ? "\r\n" : "\n");
    }
    return values;
}

// What the program reads of `input`, in bytes: on Windows the runtime gives
// it "\n" for each "\r\n".
std::uint64_t bytes_given(const std::string& input) {
    const std::string read = input_the_program_reads(input);
    std::uint64_t crlf = 0;
    for (std::size_t at = read.find("\r\n"); at != std::string::npos; at = read.find("\r\n", at + 2)) ++crlf;
    return read.size() - (program_is_windows() ? crlf : 0);
}

// The bytes as a last line shows them, within its one decimal.
bool shows_bytes(const std::string& shown, std::uint64_t bytes) {
    const double number = std::stod(shown);
    const std::size_t space = shown.find(' ');
    const std::string unit = shown.substr(space + 1);
    double scale = 1;
    for (const char* name : {"KiB", "MiB", "GiB", "TiB"}) {
        if (unit == "B") break;
        scale *= 1024;
        if (unit == name) break;
    }
    return std::abs(number * scale - static_cast<double>(bytes)) <= (unit == "B" ? 0 : 0.05 * scale);
}

struct ProgressCase {
    const char* name;
    std::string input;
    std::vector<std::string> arguments;
    bool from_file;
    std::uint64_t values;     // answers written, as the last line counts them
    OutputTarget output = OutputTarget::pipe;
};

class CliProgressOnThreads : public testing::TestWithParam<unsigned> {};

INSTANTIATE_TEST_SUITE_P(Threads, CliProgressOnThreads, testing::ValuesIn(TESTED_THREAD_COUNTS),
                         [](const testing::TestParamInfo<unsigned>& tested) { return std::to_string(tested.param); });

TEST_P(CliProgressOnThreads, LastLineCountsEveryAnswerAndComesBeforeAnyMessage) {
    const int count = 20'000;
    const std::string values = many_values(count);
    const std::string counted = std::to_string(count + 100) + "\n" + values;  // the last 100 repeat an answer
    const std::string then_word = values + "word 5\n";
    const std::vector<std::string> no_count = {"--no-count"};
    const std::vector<ProgressCase> cases = {
        {"counted, from a file", counted, {}, true, count + 100},
        {"counted, from a pipe", counted, {}, false, count + 100},
        {"values only, then a word, from a file", then_word, no_count, true, count},
        {"values only, then a word, from a pipe", then_word, no_count, false, count},
        {"values only, to the end", values, no_count, false, count},
        {"empty input", "", {}, true, 0},
        // Nothing reached the output: none answered.
        {"full disk", counted, {}, true, 0, OutputTarget::dev_full},
    };
    const std::string errors_path = scratch_path("cofactor_progress_errors_" + std::to_string(GetParam()));
    const std::string input_path = scratch_path("cofactor_progress_input_" + std::to_string(GetParam()));
    for (const ProgressCase& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--threads", std::to_string(GetParam())});
        RunOptions options{.output = c.output};
        if (c.from_file) {
            options.input_file = input_path;
            std::ofstream(input_path, std::ios::binary) << c.input;
        } else {
            options.input = c.input;
        }
        const RunResult without = run_program(program_command(arguments), options);
        arguments.emplace_back("--progress");
        const RunResult with = run_program(with_errors_to_file(errors_path, arguments), options);
        const std::string errors = read_file(errors_path);
        std::remove(errors_path.c_str());

        EXPECT_TRUE(with.output == without.output) << c.name << ": standard output differs";
        EXPECT_EQ(with.exit_status, without.exit_status) << c.name;
        std::vector<std::string> lines;
        std::string rest;
        const std::smatch last = check_progress_lines(errors, lines, rest, c.name);
        if (last.empty()) continue;
        EXPECT_EQ(std::stoull(last[1]), c.values) << c.name << ": " << last[0];
        // All of it is read, a count reached only at the end of input.
        EXPECT_TRUE(shows_bytes(last[2], bytes_given(c.input))) << c.name << ": " << last[0];
        EXPECT_EQ(last[0].str().find('%') != std::string::npos, c.from_file) << c.name << ": " << last[0];
        if (c.from_file) {
            EXPECT_EQ(last[0].str().substr(last[0].str().size() - 6), ", 100%") << c.name;
        }
        // Any message follows the last line: the same as without --progress.
        EXPECT_EQ(with_line_ends(rest), without.errors) << c.name;
    }
    std::remove(input_path.c_str());
}

// The program is given a few values, and once it has answered them (it
// writes its answers before it waits for more input), and a pause long
// enough for an update to be due, the rest: its next read comes after the
// pause, however long it took to start.
const std::string FIRST_VALUES = "1\n2\n3\n";
const std::string REST_VALUES = "4\n5\n";
constexpr std::chrono::milliseconds PAUSE{600};

TEST(CliProgress, UpdatesAreLinesOfTheirOwnWhenStandardErrorIsAFile) {
    const std::string errors_path = scratch_path("cofactor_progress_slow_errors");
    RunOptions options{.input = FIRST_VALUES};
    bool rest_sent = false;
    options.on_output = [&](const std::string&) -> std::string {
        if (rest_sent) return "";
        rest_sent = true;
        std::this_thread::sleep_for(PAUSE);
        return REST_VALUES;
    };
    const RunResult run = run_program(with_errors_to_file(errors_path, {"--no-count", "--progress"}), options);
    const std::string errors = read_file(errors_path);
    std::remove(errors_path.c_str());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, with_line_ends("0\n0\n0\n0\n0\n"));
    std::vector<std::string> lines;
    std::string rest;
    const std::smatch last = check_progress_lines(errors, lines, rest, "slow input");
    EXPECT_GE(lines.size(), 2u) << "no update while the input was slow:\n" << errors;
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last[1], "5");
    EXPECT_EQ(rest, "");
}

// The lines shown on a terminal, each updated in place: "\r", the line,
// "ESC [ K" for each update and the last line, and one line feed, at the
// very end.
std::vector<std::string> lines_in_place(const std::string& shown) {
    std::vector<std::string> lines;
    EXPECT_GE(shown.size(), 4u) << shown;
    if (shown.size() < 4) return lines;
    EXPECT_EQ(shown.find('\n'), shown.size() - 1) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), "\x1b[K\n");
    for (std::size_t at = 0; at < shown.size();) {
        if (shown[at] != '\r') {
            ADD_FAILURE() << "no carriage return at byte " << at << " of\n" << shown;
            break;
        }
        const std::size_t end = shown.find("\x1b[K", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line not cleared to its end in\n" << shown;
            break;
        }
        lines.push_back(shown.substr(at + 1, end - at - 1));
        at = end + 3 + (end + 3 == shown.size() - 1 ? 1 : 0);
    }
    return lines;
}

TEST(CliProgress, UpdatesInPlaceOnATerminal) {
    if (program_is_windows()) {
        GTEST_SKIP() << "Wine does not show a Windows program a Unix terminal as a console";
    }
    const TerminalRun run =
        run_with_terminal_errors(program_command({"--no-count", "--progress"}), FIRST_VALUES, PAUSE, REST_VALUES);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "0\n0\n0\n0\n0\n");
    const std::vector<std::string> segments = lines_in_place(run.terminal);
    ASSERT_GE(segments.size(), 2u) << "no update while the input was slow:\n" << run.terminal;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        EXPECT_TRUE(std::regex_match(segments[i], UPDATE)) << segments[i];
    }
    std::smatch last;
    ASSERT_TRUE(std::regex_match(segments.back(), last, FINAL)) << segments.back();
    EXPECT_EQ(last[1], "5");
}

// A terminal narrower than the line: every line, updates and the last,
// stays within its width, short of the last column, with only the figures
// least worth a look dropped; still updated in place.
TEST(CliProgress, FitsTheLineToANarrowTerminal) {
    if (program_is_windows()) {
        GTEST_SKIP() << "Wine does not show a Windows program a Unix terminal as a console";
    }
    // The figures in their order, any of them but the count dropped.
    const std::regex FITTED(R"(\d+ values(, (\d+ B|[\d.]+ [KMGT]iB) read)?( in \d+(:\d\d){1,2}\.\d)?)"
                            R"((, [\d.]+( [kMG])? values/s)?(, [\d.]+ ([KMGT]i)?B/s)?)");
    struct NarrowCase {
        unsigned short columns;
        std::string last_line;  // a regex: 5 values and 10 bytes read, by then
    };
    const std::vector<NarrowCase> cases = {
        {12, "5 values"},
        {24, R"(5 values in \d+:\d\d\.\d)"},
        {44, R"(5 values, 10 B read in \d+:\d\d\.\d, \d values/s)"},
    };
    for (const NarrowCase& c : cases) {
        const TerminalRun run = run_with_terminal_errors(program_command({"--no-count", "--progress"}),
                                                         FIRST_VALUES, PAUSE, REST_VALUES, c.columns);
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.output, "0\n0\n0\n0\n0\n");
        const std::vector<std::string> segments = lines_in_place(run.terminal);
        ASSERT_GE(segments.size(), 2u) << "no update while the input was slow:\n" << run.terminal;
        for (const std::string& segment : segments) {
            EXPECT_LT(segment.size(), c.columns) << c.columns << " columns: " << segment;
            EXPECT_TRUE(std::regex_match(segment, FITTED)) << c.columns << " columns: " << segment;
        }
        EXPECT_TRUE(std::regex_match(segments.back(), std::regex(c.last_line)))
            << c.columns << " columns: " << segments.back();
    }
}

}  // namespace
