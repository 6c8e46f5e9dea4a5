// The program talking through pipes, as with a person typing or a program
// feeding it one value at a time: each answer comes out before the program
// waits for more input, a value or word cut by a pause is read whole, and
// once the last case is answered, or a word ends a run without a count, the
// program exits without waiting for its input to close.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/process_runner.h"

namespace {

const std::vector<std::string> NO_COUNT = {"--no-count"};
const std::string E15 = "1000000000000000";
const std::string E18 = "1000000000000000000";

std::string not_a_number(const std::string& where_and_token) {
    return "cofactor-count: not a number at line " + where_and_token + "\n";
}

// Values one to a line, and the answer line each gives.
struct Values {
    std::string lines;
    std::string answers;
};

// Enough values above 10^15 for many of the blocks that worker threads
// answer, so that they are busy when the conversation goes on.
Values many_values(int count) {
    struct ValueAndAnswer {
        const char* value;
        const char* answer;
    };
    static constexpr ValueAndAnswer CYCLE[] = {
        {"1000000000000000000", "28\n"}, {"2000000000000002000", "99\n"}, {"7378677391061896920", "541\n"},
        {"9223372036854775807", "8\n"},  {"1000000000000001", "1\n"},     {"2000000000000000", "1\n"},
    };
    Values values;
    for (int i = 0; i < count; ++i) {
        const ValueAndAnswer& v = CYCLE[static_cast<std::size_t>(i) % std::size(CYCLE)];
        values.lines += std::string(v.value) + "\n";
        values.answers += v.answer;
    }
    return values;
}

constexpr int MANY = 200'000;

class CliPipeOnThreads : public testing::TestWithParam<unsigned> {
protected:
    static std::vector<std::string> program(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.end(), {"--threads", std::to_string(GetParam())});
        return program_command(arguments);
    }
};

INSTANTIATE_TEST_SUITE_P(Threads, CliPipeOnThreads, testing::ValuesIn(TESTED_THREAD_COUNTS),
                         [](const testing::TestParamInfo<unsigned>& tested) { return std::to_string(tested.param); });

// Input sent, and the answers that must come back before the next is sent.
struct Exchange {
    std::string input;
    std::string answers;  // with "\n" line ends
};

struct ConversationCase {
    const char* name;
    std::vector<Exchange> exchanges;  // all but the last must be answered
    std::vector<std::string> arguments = {};
    // After the last exchange the input stays open, so the program must end
    // on its own; otherwise it is closed once the last answers are in.
    bool input_stays_open = false;
    std::string errors = "";  // with "\n" line ends
    int exit_status = 0;
};

std::vector<ConversationCase> conversation_cases() {
    const Values many = many_values(MANY);
    const std::string many_counted = std::to_string(MANY + 3) + "\n" + many.lines;
    return {
        {"one value at a time after many at once",
         {{many_counted, many.answers}, {E15 + "\n", "1\n"}, {E18 + "\n", "28\n"}, {"-5\n", "0\n"}}},
        {"no count: one value at a time after many at once",
         {{many.lines, many.answers}, {E18 + "\n", "28\n"}, {"2000000000000002000\n", "99\n"}, {E15 + "\n", "1\n"}},
         NO_COUNT},
        // A pause after the first half of a value: the program, finding the
        // pipe empty, must wait for the rest and not answer the half.
        {"half a value, then the rest",
         {{"3\n" + E15 + "\n100000000", "1\n"}, {"0000000000\n", "28\n"}, {"2000000000000002000\n", "99\n"}}},
        // A sign alone is not a failed read yet, which would repeat 28.
        {"a sign, then the digits after it", {{"2\n" + E18 + "\n-", "28\n"}, {"7\n", "0\n"}}},
        {"half a value, then the rest, after many at once",
         {{std::to_string(MANY + 2) + "\n" + many.lines + "100000000", many.answers},
          {"0000000000\n", "28\n"},
          {E15 + "\n", "1\n"}}},
        {"no count: half a value, then the rest", {{E15 + "\n100000000", "1\n"}, {"0000000000\n", "28\n"}}, NO_COUNT},
        // A sign right after a value ends it: its answer goes out before
        // the program waits to see what the sign begins.
        {"a value glued to the sign of the next", {{"3\n" + E18 + "-", "28\n"}, {"5+", "0\n"}, {"3\n", "0\n"}}},
        {"a value glued to a sign and digits", {{"2\n" + E18 + "-3", "28\n"}, {"\n", "0\n"}}},
        {"no count: a value glued to the sign of the next",
         {{many.lines + E18 + "-", many.answers + "28\n"}, {"5\n", "0\n"}}, NO_COUNT},
        {"no count: a value glued to a word, the input left open",
         {{E15 + "\n" + E18 + "x", "1\n28\n"}, {"yz\n", ""}},
         NO_COUNT,
         true,
         not_a_number("2: 'xyz'"),
         1},
        // The count reached by a value sent alone: the program ends although
        // more input could still come.
        {"the last case sent alone, the input left open, after many at once",
         {{many_counted, many.answers}, {E15 + "\n", "1\n"}, {E18 + "\n", "28\n"}, {"-5\n", "0\n"}},
         {},
         true},
        // The token in the message is the whole word, both halves of it.
        {"no count: half a word, then the rest, the input left open",
         {{E15 + "\nab", "1\n"}, {"cd\n", ""}},
         NO_COUNT,
         true,
         not_a_number("2: 'abcd'"),
         1},
        {"no count: a word after many values and one alone, the input left open",
         {{many.lines, many.answers}, {E18 + "\n", "28\n"}, {"word\n", ""}},
         NO_COUNT,
         true,
         not_a_number(std::to_string(MANY + 2) + ": 'word'"),
         1},
    };
}

// Long enough, on a machine not overloaded, for the program to be waiting in
// its read when the next input comes; only how likely a fault shows depends
// on it, never whether a right program passes.
constexpr std::chrono::milliseconds PAUSE_BEFORE_SENDING{50};

TEST_P(CliPipeOnThreads, AnswersEverythingBeforeWaitingForMoreInput) {
    // If the program held answers back while it waits for input, the next
    // input would never be sent: the run would reach the time limit.
    for (const ConversationCase& c : conversation_cases()) {
        std::size_t step = 0;
        std::string expected = with_line_ends(c.exchanges[0].answers);
        RunOptions options{.input = c.exchanges[0].input, .keep_input_open = c.input_stays_open};
        options.on_output = [&](const std::string& output) -> std::optional<std::string> {
            if (output.size() < expected.size() && expected.compare(0, output.size(), output) == 0) return std::nullopt;
            if (output != expected || step + 1 == c.exchanges.size()) return "";
            ++step;
            expected += with_line_ends(c.exchanges[step].answers);
            std::this_thread::sleep_for(PAUSE_BEFORE_SENDING);
            return c.exchanges[step].input;
        };
        const RunResult run = run_program(program(c.arguments), options, std::chrono::seconds(60));
        EXPECT_FALSE(run.timed_out) << c.name;
        EXPECT_EQ(step + 1, c.exchanges.size()) << c.name << ": the conversation stopped";
        EXPECT_EQ(run.output.size(), expected.size()) << c.name;
        EXPECT_TRUE(run.output == expected) << c.name;  // megabytes: not printed when they differ
        EXPECT_EQ(run.errors, with_line_ends(c.errors)) << c.name;
        EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
    }
}

struct CutCase {
    const char* name;
    std::vector<std::string> pieces;  // each sent once the program has read all before it, after a pause
    std::string output;               // with "\n" line ends
    std::vector<std::string> arguments = {};
    std::string errors = "";
    int exit_status = 0;
};

TEST_P(CliPipeOnThreads, ReadsAValueOrWordCutByAPauseWhole) {
    // Here nothing is answered before the pause, so the pieces go by time,
    // not by the answers.
    const Values eleven = many_values(11);
    const std::vector<CutCase> cases = {
        {"the first value cut", {"2\n100000000", "0000000000\n" + E15 + "\n"}, "28\n1\n"},
        {"the count cut", {"1", "1\n" + eleven.lines}, eleven.answers},
        {"no count: the first value cut", {"100000000", "0000000000\n"}, "28\n", NO_COUNT},
        {"no count: a word cut", {"1", "2ab", "cd\n"}, "0\n", NO_COUNT, not_a_number("1: 'abcd'"), 1},
    };
    for (const CutCase& c : cases) {
        RunOptions options{.pause_between_pieces = PAUSE_BEFORE_SENDING};
        for (const std::string& piece : c.pieces) {
            options.input += piece;
            options.pieces.push_back(piece.size());
        }
        const RunResult run = run_program(program(c.arguments), options, std::chrono::seconds(60));
        EXPECT_FALSE(run.timed_out) << c.name;
        EXPECT_EQ(run.output, with_line_ends(c.output)) << c.name;
        EXPECT_EQ(run.errors, with_line_ends(c.errors)) << c.name;
        EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
    }
}

struct OpenInputCase {
    const char* name;
    std::string input;
    std::string output;  // with "\n" line ends
    std::vector<std::string> arguments = {};
    std::string errors = "";
    int exit_status = 0;
};

TEST_P(CliPipeOnThreads, EndsWithoutWaitingForTheInputToClose) {
    // The input pipe stays open: a program that read on for input it has no
    // use for would wait until the time limit.
    const Values many = many_values(MANY);
    const Values half = many_values(MANY / 2);
    const std::vector<OpenInputCase> cases = {
        {"the count reached", "2\n5\n" + E18 + "\n", "0\n28\n"},
        {"the count reached at a space", "2 " + E18 + " " + E15 + " ", "28\n1\n"},
        {"the count reached, more input after it", "1\n" + E18 + "\n5\n6", "28\n"},
        {"a count of 0", "0\n", ""},
        {"a negative count", "-2\n", ""},
        {"a word where the count is due", "x", ""},
        {"the count runs into a word", "3\n" + E18 + "\nx", "28\n28\n28\n"},
        {"the count reached at a value glued to a sign", "1\n1999000000000001999-", "13\n"},
        {"the count reached inside a run of signs", "10\n" + std::string(100'000, '+'), "0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n"},
        {"the count reached inside values joined by signs", "4\n" + E18 + "-1-1-1-1-1-1-1-1", "28\n0\n0\n0\n"},
        {"many values, the count reached", std::to_string(MANY) + "\n" + many.lines, many.answers},
        {"many values, the count reached halfway", std::to_string(MANY / 2) + "\n" + many.lines, half.answers},
        {"no count: a word", "5\nx\n", "0\n", NO_COUNT, not_a_number("2: 'x'"), 1},
        {"no count: a sign before a word", "5\n-x ", "0\n", NO_COUNT, not_a_number("2: '-x'"), 1},
        {"no count: a sign alone", "5\n- ", "0\n", NO_COUNT, not_a_number("2: '-'"), 1},
        // Longer than a message shows: what follows cannot change it.
        {"no count: a long word not ended yet", "5\nabcdefghijklmnopqrstuvwxyz", "0\n", NO_COUNT,
         not_a_number("2: 'abcdefghijklmnop...'"), 1},
        {"no count: many values, then a word", many.lines + "word\n", many.answers, NO_COUNT,
         not_a_number(std::to_string(MANY + 1) + ": 'word'"), 1},
        // The word starts far into a token with no white space, and goes on.
        {"no count: a long glued tail, then a word not ended yet",
         "7\n" + std::string(5000, '0') + "x" + std::string(100'000, 'y'), "0\n0\n", NO_COUNT,
         not_a_number("2: 'xyyyyyyyyyyyyyyy...'"), 1},
    };
    for (const OpenInputCase& c : cases) {
        const RunResult run =
            run_program(program(c.arguments), {.input = c.input, .keep_input_open = true}, std::chrono::seconds(60));
        EXPECT_FALSE(run.timed_out) << c.name << ": waited for the input to close";
        EXPECT_EQ(run.output.size(), with_line_ends(c.output).size()) << c.name;
        EXPECT_TRUE(run.output == with_line_ends(c.output)) << c.name;
        EXPECT_EQ(run.errors, with_line_ends(c.errors)) << c.name;
        EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
    }
}

}  // namespace
