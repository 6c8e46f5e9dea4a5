// The reader must consume and convert exactly as the C library's
// fscanf("%lld") does, however the input is cut into reads: a table written
// by hand, which holds on every platform (scanf_integer_reader_glibc_test.cpp holds
// the reader to glibc itself on random bytes).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/reading/scanf_integer_reader.h"
#include "support/scripted_source.h"

namespace {

using Outcome = std::optional<std::int64_t>;  // nullopt: the read failed

std::vector<Outcome> read_all(InputSource& source, std::size_t reads) {
    auto reader = std::make_unique<CaseReader>(source);
    std::vector<Outcome> outcomes;
    for (std::size_t i = 0; i < reads; ++i) {
        std::int64_t value = 12345;  // must survive a failed read
        const bool ok = reader->read_integer(value);
        if (!ok) {
            EXPECT_EQ(value, 12345);
        }
        outcomes.push_back(ok ? Outcome(value) : std::nullopt);
    }
    return outcomes;
}

struct ReadCase {
    const char* name;
    std::string input;
    std::vector<Outcome> outcomes;
};

constexpr auto fail = std::nullopt;
constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();

const std::vector<ReadCase>& read_cases() {
    static const std::vector<ReadCase> cases = {
        {"plain values", "1 -2 +3", {1, -2, 3, fail}},
        {"every white space byte", " \t\n\v\f\r7\r\n8", {7, 8, fail}},
        {"double sign fails once then reads", "--5", {fail, -5, fail}},
        {"sign then space fails once", "- 5", {fail, 5, fail}},
        {"lone sign at end", "7 +", {7, fail, fail}},
        {"digits stop at a letter for good", "12abc 3", {12, fail, fail}},
        {"letter first stays for good", "x1", {fail, fail}},
        {"NUL byte is not white space", std::string("4\0 5", 4), {4, fail, fail}},
        {"high byte is not white space", "4\xa0 5", {4, fail}},
        {"leading zeros", "0000000000000000000000000042 -000", {42, 0, fail}},
        {"int64 edges", "9223372036854775807 -9223372036854775808", {MAX, MIN}},
        {"overflow clamps", "9223372036854775808 -9223372036854775809 99999999999999999999999", {MAX, MIN, MAX}},
        {"huge digit run clamps", std::string(5000, '9') + " 1", {MAX, 1}},
        {"hex is not read", "0x10", {0, fail}},
        {"decimal point stops", "1.5", {1, fail}},
        {"empty input", "", {fail, fail}},
        {"white space only", " \n\t", {fail}},
    };
    return cases;
}

TEST(CaseReader, ReadsAsScanfDoes) {
    for (const ReadCase& c : read_cases()) {
        ScriptedSource whole(c.input);
        EXPECT_EQ(read_all(whole, c.outcomes.size()), c.outcomes) << c.name;
        // One byte per read: every token is split across reads.
        ScriptedSource bytewise(c.input, {.pieces = {1}});
        EXPECT_EQ(read_all(bytewise, c.outcomes.size()), c.outcomes) << c.name << " (byte by byte)";
    }
}

struct TokenCase {
    const char* name;
    std::string input;
    int values_before;  // reads that succeed before the one that fails
    std::string token;  // as unreadable_token(8) gives it
    std::uint64_t consumed;
};

// What a failed read leaves for a message, and that looking at the token
// consumes nothing: the same failure and the same next read follow. (The
// token's line is the batch's to tell: chunk_pipeline_test.cpp.)
TEST(CaseReader, FailedReadTellsItsTokenWithoutConsumingIt) {
    const std::vector<TokenCase> cases = {
        {"word", "1\n2\n\nabc def", 2, "abc", 5},
        {"digits then letters", "12abc\n", 1, "abc", 2},
        {"sign then letter", "  -x1", 0, "-x1", 3},
        {"sign then white space", "+\n5", 0, "+", 1},
        {"sign at the end", "5\n-", 1, "-", 3},
        {"double sign", "--5", 0, "--5", 1},
        {"token longer than asked", "\r\n\r\nabcdefghijk", 0, "abcdefgh", 4},
        {"a byte no number starts with", std::string("\n\0z", 3), 0, std::string("\0z", 2), 1},
        {"end of input", "7 \n\n", 1, "", 4},
        {"empty input", "", 0, "", 0},
    };
    for (const TokenCase& c : cases) {
        for (const SourceScript& script : {SourceScript{}, SourceScript{.pieces = {1}}}) {
            const std::string how = script.pieces.empty() ? "" : " (byte by byte)";
            ScriptedSource source(c.input, script);
            auto reader = std::make_unique<CaseReader>(source);
            std::int64_t value = 0;
            for (int i = 0; i < c.values_before; ++i) EXPECT_TRUE(reader->read_integer(value)) << c.name << how;
            ASSERT_FALSE(reader->read_integer(value)) << c.name << how;
            EXPECT_EQ(reader->stopped_at_token(), !c.token.empty()) << c.name << how;
            EXPECT_EQ(reader->unreadable_token(8), c.token) << c.name << how;
            EXPECT_EQ(reader->consumed(), c.consumed) << c.name << how;
            // Read on, and on a reader that never looked: the same outcomes.
            ScriptedSource fresh_source(c.input, script);
            auto fresh = std::make_unique<CaseReader>(fresh_source);
            for (int i = 0; i <= c.values_before; ++i) fresh->read_integer(value);
            for (int i = 0; i < 3; ++i) {
                std::int64_t looked = 0;
                std::int64_t unlooked = 0;
                EXPECT_EQ(reader->read_integer(looked), fresh->read_integer(unlooked)) << c.name << how;
                EXPECT_EQ(looked, unlooked) << c.name << how;
                EXPECT_EQ(reader->consumed(), fresh->consumed()) << c.name << how;
            }
        }
    }
}

TEST(CaseReader, SourceErrorIsReportedAndEndsInput) {
    ScriptedSource source("", {.ends_with_error = true});
    CaseReader reader(source);
    std::int64_t value = 9;
    EXPECT_FALSE(reader.read_integer(value));
    EXPECT_EQ(reader.error(), EIO);
    EXPECT_FALSE(reader.read_integer(value));
    EXPECT_EQ(value, 9);
}

TEST(CaseReader, EndOfInputIsSticky) {
    // A terminal gives end of input once; later reads must not wait again.
    ScriptedSource source("5");
    CaseReader reader(source);
    std::int64_t value = 0;
    EXPECT_TRUE(reader.read_integer(value));
    const std::size_t calls = source.read_calls();
    EXPECT_FALSE(reader.read_integer(value));
    EXPECT_FALSE(reader.read_integer(value));
    EXPECT_EQ(source.read_calls(), calls);
}

}  // namespace
