// The program against the obvious scanf/printf version on generated inputs,
// malformed ones included, at each thread count: the bytes out must be
// identical.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "support/process_runner.h"

namespace {

// Draws one of four kinds of token with equal chance. Each token ends in white space, which the
// stripping in the values-only test relies on to find a place to stop.
std::string random_token(std::mt19937_64& random) {
    static const char* const fixed[] = {
        "1000000000000000", "1000000000000001", "2000000000000002000", "9223372036854775807",
        "-9223372036854775808", "99999999999999999999", "0", "-1", "--5", "- 5", "+-3", "12abc",
        "x", "+", "-", "0x10", "1.5", "00000000000000000000001000000000000000001",
    };
    static const char* const separators[] = {" ", "\n", "\r\n", "\t", "\v", "\f", "\r", "  \n "};
    std::string token;
    switch (random() % 4) {
        case 0: token = fixed[random() % std::size(fixed)]; break;
        // The cast lets the draws cover the whole signed 64-bit range, negative values included.
        case 1: token = std::to_string(static_cast<long long>(random())); break;
        // Lands on a multiple of 10^15 or 1 or 2 above it. The factor is at most 9223, so the
        // largest value, 9223000000000000002, still fits in a signed 64-bit integer.
        case 2: token = std::to_string(1000000000000000ULL * (1 + random() % 9223) + random() % 3); break;
        default: token = std::to_string(random() % 100000); break;
    }
    // The extra byte can be anything, a digit, a NUL or a Ctrl-Z included.
    if (random() % 30 == 0) token += static_cast<char>(random() % 256);
    return token + separators[random() % std::size(separators)];
}

std::string random_input(std::mt19937_64& random) {
    std::string input;
    // Now and then more values than a few of the blocks that worker threads
    // answer hold.
    const int count =
        random() % 30 == 0 ? 40'000 + static_cast<int>(random() % 20'000) : static_cast<int>(random() % 40);
    static const char* const odd_counts[] = {"x\n", "-\n", "--3\n", "-5\n", "+2\n", "3abc\n", "0003\n", " \n\t12\n"};
    // An odd count line replaces only the text: `count` still sets how many tokens follow.
    input = random() % 10 == 0 ? odd_counts[random() % std::size(odd_counts)] : std::to_string(count) + "\n";
    // From 0 to count + 4 tokens, so the input may run out before the count is reached or go on
    // after it. Adding 5 also keeps the divisor above zero when the count is 0.
    const int tokens = static_cast<int>(random() % static_cast<std::uint64_t>(count + 5));
    for (int i = 0; i < tokens; ++i) input += random_token(random);
    return input;
}

int rounds() {
    const char* rounds_text = std::getenv("COFACTOR_CLI_ROUNDS");
    return rounds_text != nullptr ? std::atoi(rounds_text) : 300;
}

// COFACTOR_CLI_SEED gives inputs the suite has not seen before.
std::mt19937_64 seeded_random() {
    // Each test builds its own generator, so it gets the same inputs whether it runs alone or
    // after the other.
    const char* seed_text = std::getenv("COFACTOR_CLI_SEED");
    return std::mt19937_64(seed_text != nullptr ? std::strtoull(seed_text, nullptr, 10) : 1213);
}

TEST(CliDifferential, SameBytesAsTheScanfVersion) {
    std::mt19937_64 random = seeded_random();
    for (int round = 0; round < rounds(); ++round) {
        const std::string input = random_input(random);
        // One reference run serves every thread count, since its answers do not depend on threads.
        const RunResult expected = run_program({SCANF_REFERENCE_PATH}, {.input = input_the_program_reads(input)});
        for (const unsigned threads : TESTED_THREAD_COUNTS) {
            const RunResult actual = run_program(program_command({"--threads", std::to_string(threads)}), {.input = input});
            ASSERT_EQ(actual.output, with_line_ends(expected.output))
                << "threads " << threads << ", exit status " << actual.exit_status << ", errors '" << actual.errors
                << "', input:\n"
                << input.substr(0, 2000);
            // With a count, even malformed input must end in status 0 and a silent standard error.
            ASSERT_EQ(actual.exit_status, 0) << "threads " << threads << ", errors '" << actual.errors << "'";
            ASSERT_EQ(actual.errors, "") << "threads " << threads;
        }
    }
}

TEST(CliDifferential, ValuesOnlySameBytesAndStatusAsTheScanfVersion) {
    std::mt19937_64 random = seeded_random();
    for (int round = 0; round < rounds(); ++round) {
        // Mostly numbers, so that a run often gets far before a token stops
        // it; now and then enough of them for a few blocks, and then a token
        // that may stop it.
        std::string input;
        const bool many = random() % 30 == 0;
        const int tokens = many ? 40'000 + static_cast<int>(random() % 20'000) : static_cast<int>(random() % 40);
        for (int i = 0; i < tokens; ++i) {
            std::string token = random_token(random);
            // Three in four tokens lose their leading signs, so "--5" becomes "5" and "x" leaves
            // only its separator. The separator is outside the set, so the search always finds an
            // end.
            if (random() % 4 != 0 || (many && i + 1 < tokens)) token.erase(0, token.find_first_not_of("-+x."));
            // Keeps the leading digits alone, "12abc" giving "12 ", so that in a long input only
            // the last token can be a word that stops the run.
            if (many && i + 1 < tokens) token.erase(token.find_first_not_of("0123456789")).append(" ");
            input += token;
        }
        const RunResult expected = run_program({SCANF_REFERENCE_PATH, "--no-count"},
                                               {.input = input_the_program_reads(input)});
        for (const unsigned threads : TESTED_THREAD_COUNTS) {
            const RunResult actual =
                run_program(program_command({"--no-count", "--threads", std::to_string(threads)}), {.input = input});
            ASSERT_EQ(actual.output, with_line_ends(expected.output))
                << "threads " << threads << ", exit status " << actual.exit_status << ", errors '" << actual.errors
                << "', input:\n"
                << input.substr(0, 2000);
            // Compared with the reference, not with 0, because here a word that stops the reading
            // is a failure.
            ASSERT_EQ(actual.exit_status, expected.exit_status) << "threads " << threads << ", input:\n" << input;
            // Checks only that a message appears exactly when the run fails, not its wording.
            ASSERT_EQ(actual.errors.empty(), actual.exit_status == 0)
                << "threads " << threads << ", input:\n" << input.substr(0, 2000) << "\nerrors:\n" << actual.errors;
        }
    }
}

}  // namespace
