// Every length of digit run the reader converts in one step (and the lengths
// around where it changes step, 8, 16, 17, 19, 20 and 32 digits), with
// every sign and the bytes that can end a run, against glibc's fscanf on the
// same bytes; whole, and arriving a byte at a time so the fast path is left
// for the byte-at-a-time one at every position; and read as the reading rules
// reads, plain values many at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/reading/scanf_integer_reader.h"
#include "support/reader_steps.h"
#include "support/scanf_stream.h"
#include "support/scripted_source.h"

namespace {

std::string digit_run(std::size_t length, char lead) {
    std::string run;
    for (std::size_t i = 0; i < length; ++i) run += i == 0 ? lead : static_cast<char>('0' + (i * 7 + 3) % 10);
    return run;
}

// Reads four values one at a time with read_integer or, when plain_at_once
// is not 0, as the reading rules do.
void expect_same_reads_as_scanf(const std::string& input, const std::vector<std::size_t>& pieces,
                                std::size_t plain_at_once) {
    ScanfStream scanf_reader(input);
    ScriptedSource source(input, {.pieces = pieces});
    CaseReader reader(source);
    for (int read = 0; read < 4;) {
        std::vector<std::optional<std::int64_t>> outcomes;
        if (plain_at_once != 0) {
            outcomes = next_reads_as_batch(reader, plain_at_once);
        } else {
            std::int64_t value = 0;
            outcomes.push_back(reader.read_integer(value) ? std::optional<std::int64_t>(value) : std::nullopt);
        }
        for (const std::optional<std::int64_t>& actual : outcomes) {
            ASSERT_EQ(actual, scanf_reader.read()) << "read " << read << " of [" << input << "]";
            ++read;
        }
        ASSERT_EQ(reader.consumed(), scanf_reader.position()) << "read " << read << " of [" << input << "]";
    }
}

TEST(CaseReaderDigitRuns, EveryRunLengthSignAndEndMatchesGlibcScanf) {
    const std::string ends[] = {"", " ", "\n", "x", std::string(1, '\0'), "-", "+5", "\xff"};
    for (std::size_t length = 1; length <= 40; ++length) {
        for (const char lead : {'0', '1', '2', '9'}) {
            for (const char* sign : {"", "-", "+"}) {
                for (const std::string& end : ends) {
                    // A second value after the run, and padding, so the
                    // whole-input reads take the fast paths.
                    const std::string input = sign + digit_run(length, lead) + end + " 77" + std::string(100, ' ');
                    expect_same_reads_as_scanf(input, {}, 0);
                    expect_same_reads_as_scanf(input, {1}, 0);
                    // Many at a time, with the run placed across the end of
                    // the 64 bytes looked at together, after a plain value.
                    constexpr std::size_t spaces_before[] = {0, 1, 40, 50, 60, 63};
                    for (const std::size_t before : spaces_before) {
                        std::string after_a_value(1, '1');
                        after_a_value.append(before, ' ').append(input);
                        expect_same_reads_as_scanf(after_a_value, {}, 3);
                    }
                }
            }
        }
    }
}

}  // namespace
