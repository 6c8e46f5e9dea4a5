// Every plain-value scanner this CPU runs, held to read_integer one value at
// a time on the same bytes: the values, and where reading stands after them.
// The inputs move values across the 16-, 32- and 64-byte steps the scanners
// work in and up to the end of the bytes, which end where their memory does
// (a vector load past them is a fault under AddressSanitizer), with signs,
// 19- and 20-digit runs, leading zeros and bytes that are not plain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "driver/reading/scanf_integer_reader.h"
#include "driver/reading/plain_values.h"

namespace {

struct Shape {
    const char* name;
    bool only_plain;  // white space, one sign at most, 1 to 19 digits
};

std::string digit_run(std::mt19937_64& random, std::size_t length) {
    std::string run;
    const bool leading_zeros = random() % 4 == 0;
    const bool nines = random() % 4 == 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (leading_zeros && i < length / 2) {
            run += '0';
        } else {
            run += nines ? '9' : static_cast<char>('0' + random() % 10);
        }
    }
    return run;
}

std::string generated_input(std::mt19937_64& random, bool only_plain) {
    static const char* const spaces[] = {" ", "\n", "\t", "\r\n", "\v", "\f", "  "};
    std::string input;
    const std::size_t size = 1 + static_cast<std::size_t>(random() % 400);
    while (input.size() < size) {
        // White space of any length up to a window, so values start and end
        // at every offset from the steps.
        const std::size_t gap =
            random() % 8 == 0 ? static_cast<std::size_t>(only_plain ? 1 + random() % 7 : random() % 70) : 1;
        for (std::size_t i = 0; i < gap; ++i) input += spaces[random() % std::size(spaces)];
        if (!only_plain && random() % 10 == 0) {
            static const char* const odd[] = {"-", "+", "--", "+-", "x", "-x", ".", std::string_view("\0", 1).data(), "\xff"};
            input += odd[random() % std::size(odd)];
            if (random() % 2 == 0) continue;
        }
        const int sign = static_cast<int>(random() % 3);
        if (sign == 1) input += '-';
        if (sign == 2) input += '+';
        // Mostly 15 to 20 digits: where the conversions change step and
        // where the 64-bit range ends.
        const std::size_t longest = only_plain ? 19 : 24;
        const std::size_t length =
            random() % 2 == 0 ? 15 + static_cast<std::size_t>(random() % (longest - 14)) : 1 + static_cast<std::size_t>(random() % longest);
        input += digit_run(random, length);
        // Values may follow one another with no white space: "12-5" is 12, -5.
        if (!only_plain && random() % 10 == 0) input += random() % 2 == 0 ? "-" : "x";
    }
    return input;
}

// Bytes whose memory ends where they do.
class ExactBytes {
public:
    explicit ExactBytes(std::string_view bytes) : storage_(std::make_unique<char[]>(bytes.size())), size_(bytes.size()) {
        std::memcpy(storage_.get(), bytes.data(), bytes.size());
    }
    std::string_view view() const { return {storage_.get(), size_}; }

private:
    std::unique_ptr<char[]> storage_;
    std::size_t size_;
};

// Reads `bytes` to the end as the reading rules do (read_cases), `scan`
// for up to `max` values a call and read_integer where it takes none, each
// call held to as many read_integer calls on a reader of the same bytes.
// Returns where the scanner first took none.
std::size_t expect_scan_reads_as_read_integer(const PlainValuesScanner& scanner, std::string_view bytes,
                                              std::size_t max) {
    CaseReader reader(bytes);
    std::vector<std::int64_t> values(max);
    std::size_t consumed = 0;
    std::size_t first_stop = bytes.size();
    for (;;) {
        const PlainValuesRead read = scanner.scan(bytes.substr(consumed), values.data(), max);
        EXPECT_LE(read.values, max);
        for (std::size_t i = 0; i < read.values; ++i) {
            std::int64_t expected = 0;
            EXPECT_TRUE(reader.read_integer(expected)) << "value " << i << " from byte " << consumed;
            EXPECT_EQ(values[i], expected) << "value " << i << " from byte " << consumed;
        }
        consumed += read.bytes;
        EXPECT_EQ(consumed, reader.consumed());
        if (consumed != reader.consumed()) return first_stop;
        if (read.values == 0) {
            EXPECT_EQ(read.bytes, 0U);
            first_stop = std::min(first_stop, consumed);
            std::int64_t ignored = 0;
            if (!reader.read_integer(ignored)) return first_stop;
            consumed = static_cast<std::size_t>(reader.consumed());
        }
    }
}

TEST(PlainValues, EveryScannerReadsAsReadIntegerDoes) {
    std::size_t tested = 0;
    for (const PlainValuesScanner& scanner : plain_values_scanners()) {
        if (!scanner.supported()) continue;
        ++tested;
        std::mt19937_64 random(25);
        for (const Shape shape : {Shape{"plain", true}, Shape{"mixed", false}}) {
            for (int round = 0; round < 4000; ++round) {
                const std::string input = generated_input(random, shape.only_plain);
                const ExactBytes bytes(input);
                const std::size_t max = 1 + static_cast<std::size_t>(random() % 70);
                SCOPED_TRACE(std::string(scanner.name) + ", " + shape.name + ", " + std::to_string(max) +
                             " at a time, input [" + input + "]");
                const std::size_t first_stop = expect_scan_reads_as_read_integer(scanner, bytes.view(), max);
                // On plain values alone (a short gap between them) the
                // scanner goes on to its margin from the end, less a value
                // and its gap that straddle it.
                if (shape.only_plain) {
                    EXPECT_GT(first_stop + PLAIN_SCAN_MARGIN + 40, input.size());
                }
                if (HasFailure()) return;
            }
        }
    }
    if (tested == 0) GTEST_SKIP() << "no plain-value scanner for this CPU";
}

// Each scanner stops before a value that is not plain, wherever it falls.
TEST(PlainValues, StopsBeforeWhatIsNotPlain) {
    const std::string not_plain[] = {
        "12345678901234567890",  // 20 digits: clamped, a byte at a time
        "-" + std::string(25, '9'), "00000000000000000000001", "x", "--5", "+ 5", "-",
    };
    for (const PlainValuesScanner& scanner : plain_values_scanners()) {
        if (!scanner.supported()) continue;
        for (const std::string& token : not_plain) {
            for (std::size_t before = 0; before < 140; ++before) {
                std::string input;
                while (input.size() < before) input += "7 ";
                input.resize(before);
                if (!input.empty()) input.back() = '\n';
                input += token + std::string(PLAIN_SCAN_MARGIN, ' ') + "1";
                const ExactBytes bytes(input);
                SCOPED_TRACE(std::string(scanner.name) + ", input [" + input + "]");
                expect_scan_reads_as_read_integer(scanner, bytes.view(), 64);
                std::int64_t values[64];
                const PlainValuesRead read = scanner.scan(bytes.view(), values, 64);
                // Every value before the token, and not the token.
                const auto sevens = static_cast<std::size_t>(std::count(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(before), '7'));
                EXPECT_EQ(read.values, std::min<std::size_t>(sevens, 64));
                EXPECT_LE(read.bytes, before);
                if (HasFailure()) return;
            }
        }
    }
}

}  // namespace
