// The reader against glibc's own fscanf("%lld") on random bytes cut into
// random reads: values, failures and the bytes consumed after every read,
// one value at a time and, as the reading rules read, plain values many at a
// time. Built where glibc is the C library.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver/reading/scanf_integer_reader.h"
#include "support/reader_steps.h"
#include "support/scanf_stream.h"
#include "support/scripted_source.h"

namespace {

std::string random_input(std::mt19937_64& random, std::size_t longest) {
    // The literal's terminating NUL is taken too: NUL must be in the mix.
    static constexpr char bytes[] = "0123456789000999+-- \t\n\v\f\r  \n\nx.\xff";
    static const std::string alphabet(bytes, sizeof bytes);
    std::string input;
    while (input.size() < 1 + random() % longest) {
        if (random() % 4 == 0) {
            // Digit runs around the lengths where the word-at-a-time reading
            // changes step (8, 16, 19 digits) and the int64 range ends.
            const std::size_t length = 1 + static_cast<std::size_t>(random() % 24);
            const char* lead = random() % 3 == 0 ? "9" : "0123456789";
            for (std::size_t i = 0; i < length; ++i) input += lead[static_cast<std::size_t>(random() % std::strlen(lead))];
        } else {
            input += alphabet[static_cast<std::size_t>(random() % alphabet.size())];
        }
    }
    return input;
}

TEST(CaseReader, MatchesGlibcScanfOnRandomBytesAndSplits) {
    std::mt19937_64 random(7);
    constexpr std::size_t reads = 24;
    for (int round = 0; round < 20'000; ++round) {
        const std::string input = random_input(random, 120);
        ScanfStream expected(input);

        // Half the inputs arrive whole, so the reader sees long runs in one buffer.
        SourceScript script;
        script.pieces.resize(random() % 2 == 0 ? 0 : 1 + static_cast<std::size_t>(random() % 4));
        for (auto& piece : script.pieces) piece = 1 + static_cast<std::size_t>(random() % 30);
        ScriptedSource source(input, script);
        CaseReader reader(source);
        for (std::size_t i = 0; i < reads; ++i) {
            std::int64_t value = 0;
            const std::optional<std::int64_t> outcome =
                reader.read_integer(value) ? std::optional<std::int64_t>(value) : std::nullopt;
            ASSERT_EQ(outcome, expected.read()) << "read " << i << " of input [" << input << "]";
            ASSERT_EQ(reader.consumed(), expected.position()) << "read " << i << " of input [" << input << "]";
        }
    }
}

TEST(CaseReader, ReadsPlainValuesManyAtATimeAsGlibcScanfReadsThem) {
    std::mt19937_64 random(11);
    for (int round = 0; round < 20'000; ++round) {
        // Long enough that the reader looks at 64 bytes at once, and cut
        // into pieces at times, so that values straddle what has arrived.
        const std::string input = random_input(random, 400);
        ScanfStream expected(input);
        SourceScript script;
        script.pieces.resize(random() % 3 == 0 ? 1 + static_cast<std::size_t>(random() % 4) : 0);
        for (auto& piece : script.pieces) piece = 1 + static_cast<std::size_t>(random() % 200);
        ScriptedSource source(input, script);
        CaseReader reader(source);
        for (std::size_t read = 0; read < 48;) {
            for (const std::optional<std::int64_t>& outcome : next_reads_as_batch(reader, 1 + random() % 8)) {
                ASSERT_EQ(outcome, expected.read()) << "read " << read << " of input [" << input << "]";
                ++read;
            }
            ASSERT_EQ(reader.consumed(), expected.position()) << "read " << read << " of input [" << input << "]";
        }
    }
}

}  // namespace
