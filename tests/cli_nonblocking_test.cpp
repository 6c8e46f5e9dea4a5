// Standard input and output left non-blocking by whoever started the program
// (a pipe shared with another program that set O_NONBLOCK): finding the pipe
// empty, or full, is only a wait, never the end of the run.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/process_runner.h"

namespace {

// Values and the answer line each gives, cycled through.
struct ValueAndAnswer {
    const char* value;
    const char* answer;
};
constexpr ValueAndAnswer VALUES[] = {
    {"1000000000000000000", "28\n"}, {"5", "0\n"}, {"1000000000000000", "1\n"},
    {"2000000000000002000", "99\n"}, {"-7", "0\n"}, {"7378677391061896920", "541\n"},
};

struct Batch {
    std::string input;
    std::string output;
};

Batch batch_of(int values) {
    Batch batch{std::to_string(values) + "\n", ""};
    for (int i = 0; i < values; ++i) {
        const ValueAndAnswer& v = VALUES[static_cast<std::size_t>(i) % std::size(VALUES)];
        batch.input += std::string(v.value) + (i % 5 == 4 ? "\n" : " ");
        batch.output += v.answer;
    }
    return batch;
}

class CliNonblocking : public testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        // Wine reads and writes the pipes itself, on the Windows program's
        // behalf: its descriptors are not the pipes the test set the flag on.
        if (program_is_windows()) GTEST_SKIP() << "under Wine the program's streams are not the test's pipes";
    }
    static std::vector<std::string> program() {
        return program_command({"--threads", std::to_string(GetParam())});
    }
};

INSTANTIATE_TEST_SUITE_P(Threads, CliNonblocking, testing::Values(1u, 2u),
                         [](const testing::TestParamInfo<unsigned>& tested) { return std::to_string(tested.param); });

TEST_P(CliNonblocking, InputThatArrivesSlowlyIsWaitedFor) {
    // Pieces cut values apart, and each comes after a pause in which the
    // program finds the pipe empty.
    const Batch batch = batch_of(120);
    const RunResult run = run_program(program(), {.input = batch.input,
                                                  .pieces = {7, 150, 1, 40},
                                                  .pause_between_pieces = std::chrono::milliseconds(5),
                                                  .nonblocking_input = true});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, batch.output);
    EXPECT_EQ(run.exit_status, 0);
}

TEST_P(CliNonblocking, OutputReadSlowlyIsWaitedFor) {
    // Many times what a pipe holds, read a little at a time: the program
    // finds the pipe full again and again.
    const Batch batch = batch_of(200'000);
    const RunResult run = run_program(program(), {.input = batch.input,
                                                  .nonblocking_output = true,
                                                  .pause_between_output_reads = std::chrono::milliseconds(1)});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output.size(), batch.output.size());
    EXPECT_TRUE(run.output == batch.output);  // megabytes: not printed when they differ
    EXPECT_EQ(run.exit_status, 0);
}

}  // namespace
