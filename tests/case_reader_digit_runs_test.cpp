// Every length of digit run the reader converts in one step (and the lengths
// around where it changes step, 8, 16, 17, 19, 20 and 32 digits), with
// every sign and the bytes that can end a run, against glibc's fscanf on the
// same bytes; whole, and arriving a byte at a time so the fast path is left
// for the byte-at-a-time one at every position.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/case_reader.h"
#include "support/scanf_stream.h"
#include "support/scripted_source.h"

namespace {

std::string digit_run(std::size_t length, char lead) {
    std::string run;
    for (std::size_t i = 0; i < length; ++i) run += i == 0 ? lead : static_cast<char>('0' + (i * 7 + 3) % 10);
    return run;
}

void expect_same_reads_as_scanf(const std::string& input, const std::vector<std::size_t>& pieces) {
    ScanfStream scanf_reader(input);
    ScriptedSource source(input, {.pieces = pieces});
    CaseReader reader(source);
    for (int read = 0; read < 4; ++read) {
        const std::optional<std::int64_t> expected = scanf_reader.read();
        std::int64_t value = 0;
        const std::optional<std::int64_t> actual =
            reader.read_integer(value) ? std::optional<std::int64_t>(value) : std::nullopt;
        ASSERT_EQ(actual, expected) << "read " << read << " of [" << input << "]";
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
                    // whole-input reads take the fast path.
                    const std::string input = sign + digit_run(length, lead) + end + " 77" + std::string(40, ' ');
                    expect_same_reads_as_scanf(input, {});
                    expect_same_reads_as_scanf(input, {1});
                }
            }
        }
    }
}

}  // namespace
