// The reader must consume and convert exactly as the C library's
// fscanf("%lld") does, however the input is cut into reads.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver/case_reader.h"
#include "support/scripted_source.h"

namespace {

using Outcome = std::optional<std::int64_t>;  // nullopt: the read failed

// Goes on reading after a failure, with one reader throughout, so the outcomes tell a failure that
// passes, as in "--5", from one that stays, as in "x1".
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
    // Its length also sets how many reads are made, so a row checks what follows its last value
    // just as far as it lists failures there.
    std::vector<Outcome> outcomes;
};

// Of type nullopt_t, it becomes an empty Outcome where a row's list is built.
constexpr auto fail = std::nullopt;
constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();

// Built on the first call and shared after that. The rows turn on which byte a failed read leaves
// behind: in "--5" the first read takes one sign and fails at the second, which stays, so the next
// read takes "-5". In "12abc 3" the "a" is not taken, so the reads after 12 fail at it and do not
// reach 3. The row with a NUL gives its length, 4, as the string would otherwise end at the NUL.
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
        ScriptedSource bytewise(c.input, {1});
        EXPECT_EQ(read_all(bytewise, c.outcomes.size()), c.outcomes) << c.name << " (byte by byte)";
    }
}

// What glibc's fscanf makes of the same bytes: values, failures and the
// position after each call.
struct ScanfTrace {
    // Both lists have one entry a call, failed calls included, so index i is the same call in
    // each.
    std::vector<Outcome> outcomes;
    std::vector<long> positions;
};

ScanfTrace scanf_trace(const std::string& input, std::size_t reads) {
    ScanfTrace trace;
    // fmemopen takes a buffer that is not const, hence the copy, which must outlive the stream.
    std::string storage = input;
    FILE* stream = fmemopen(storage.data(), storage.size(), "r");
    if (stream == nullptr) {
        ADD_FAILURE() << "fmemopen: " << std::strerror(errno);
        return trace;
    }
    for (std::size_t i = 0; i < reads; ++i) {
        long long value = 0;
        const int got = std::fscanf(stream, "%lld", &value);
        // fscanf returns 0 when no number matches and EOF at the end of input; both count as a
        // failed read.
        trace.outcomes.push_back(got == 1 ? Outcome(static_cast<std::int64_t>(value)) : std::nullopt);
        // Taken after failures too: for "--5" the positions are 1, then 3.
        trace.positions.push_back(std::ftell(stream));
    }
    std::fclose(stream);
    return trace;
}

std::string random_input(std::mt19937_64& random) {
    // The literal's terminating NUL is taken too: NUL must be in the mix.
    static constexpr char bytes[] = "0123456789000999+-- \t\n\v\f\r  \n\nx.\xff";
    static const std::string alphabet(bytes, sizeof bytes);
    std::string input;
    // The bound is drawn anew on each pass, which favours short inputs. It is at least 1, so the
    // input is not empty, and at most 120, so a last run of 24 digits can bring it to 143 bytes.
    while (input.size() < 1 + random() % 120) {
        if (random() % 4 == 0) {
            // Digit runs around the lengths where the word-at-a-time reading
            // changes step (8, 16, 19 digits) and the int64 range ends.
            const std::size_t length = 1 + static_cast<std::size_t>(random() % 24);
            // One run in three is all nines: 18 of them fit in an int64, 19 are past its maximum.
            const char* lead = random() % 3 == 0 ? "9" : "0123456789";
            for (std::size_t i = 0; i < length; ++i) input += lead[static_cast<std::size_t>(random() % std::strlen(lead))];
        } else {
            input += alphabet[static_cast<std::size_t>(random() % alphabet.size())];
        }
    }
    return input;
}

TEST(CaseReader, MatchesGlibcScanfOnRandomBytesAndSplits) {
    // The fixed seed gives the same inputs on every run, so a failure can be repeated. Adding or
    // removing a draw changes the inputs after it.
    std::mt19937_64 random(7);
    constexpr std::size_t reads = 24;
    for (int round = 0; round < 20'000; ++round) {
        const std::string input = random_input(random);
        const ScanfTrace expected = scanf_trace(input, reads);

        // Half the inputs arrive whole, so the reader sees long runs in one buffer.
        std::vector<std::size_t> pieces(random() % 2 == 0 ? 0 : 1 + static_cast<std::size_t>(random() % 4));
        for (auto& piece : pieces) piece = 1 + static_cast<std::size_t>(random() % 30);
        ScriptedSource source(input, pieces);
        CaseReader reader(source);
        for (std::size_t i = 0; i < reads; ++i) {
            std::int64_t value = 0;
            const Outcome outcome = reader.read_integer(value) ? Outcome(value) : std::nullopt;
            // Stops at the first difference, since reads after it could start from different
            // bytes.
            ASSERT_EQ(outcome, expected.outcomes[i]) << "read " << i << " of input [" << input << "]";
            // Catches a reader that returns the right value but takes a byte too many or too few.
            ASSERT_EQ(reader.consumed(), static_cast<std::uint64_t>(expected.positions[i]))
                << "read " << i << " of input [" << input << "]";
        }
    }
}

class FailingSource final : public InputSource {
public:
    // Reports failure as POSIX read does, with -1 and the reason in errno.
    std::ptrdiff_t read_some(char*, std::size_t) override {
        errno = EISDIR;
        return -1;
    }
};

TEST(CaseReader, SourceErrorIsReportedAndEndsInput) {
    FailingSource source;
    CaseReader reader(source);
    // Not zero, so that a failed read that stored 0 would show.
    std::int64_t value = 9;
    EXPECT_FALSE(reader.read_integer(value));
    EXPECT_EQ(reader.error(), EISDIR);
    EXPECT_FALSE(reader.read_integer(value));
    EXPECT_EQ(value, 9);
}

TEST(CaseReader, EndOfInputIsSticky) {
    // A terminal gives end of input once; later reads must not wait again.
    ScriptedSource source("5");
    CaseReader reader(source);
    std::int64_t value = 0;
    EXPECT_TRUE(reader.read_integer(value));
    // Counted after the first read, which has to see the end of input to know that the digits stop
    // at 5. The two failed reads must then add no call.
    const std::size_t calls = source.read_calls();
    EXPECT_FALSE(reader.read_integer(value));
    EXPECT_FALSE(reader.read_integer(value));
    EXPECT_EQ(source.read_calls(), calls);
}

}  // namespace
