// Where the input may be cut, against reading it whole: for every prefix of
// each input, the bytes up to the last read end and the bytes after it, each
// read alone, read what the whole reads; the cut is the last such place the
// prefix shows, whether it came a byte at a time or at once; and a chunker
// that cuts wherever the cutter says, carrying the read in progress, gives
// pieces that read as the whole does, none much longer than a chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/reading/scanf_integer_reader.h"
#include "driver/reading/read_cutter.h"

namespace {

constexpr std::size_t TOKEN_BYTES = 17;

// What reading the bytes alone gives: each read's value, or "repeat" for a
// failed read that reading goes on after, and the token where it stopped.
struct Reads {
    std::vector<std::string> items;
    bool stopped_at_token = false;
    std::string token;
};

Reads read_alone(std::string_view bytes, InputForm form) {
    Reads reads;
    CaseReader reader(bytes);
    for (;;) {
        std::int64_t value = 0;
        if (reader.read_integer(value)) {
            reads.items.push_back(std::to_string(value));
            continue;
        }
        if (form == InputForm::counted && !reader.every_later_read_fails()) {
            reads.items.emplace_back("repeat");
            continue;
        }
        reads.stopped_at_token = reader.stopped_at_token();
        if (form == InputForm::values_only && reads.stopped_at_token) reads.token = reader.unreadable_token(TOKEN_BYTES);
        return reads;
    }
}

// The longest run of bytes with no white space: a read is no longer.
std::size_t longest_token(const std::string& bytes) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (const char byte : bytes) {
        run = std::isspace(static_cast<unsigned char>(byte)) != 0 ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

void append(Reads& to, const Reads& more) { to.items.insert(to.items.end(), more.items.begin(), more.items.end()); }

struct Row {
    const char* name;
    std::string input;
    InputForm form;
    bool stops;
    std::size_t last_read_end;  // of the whole input, as if more might follow
};

const std::string LONG_DIGITS(40, '9');

const Row ROWS[] = {
    {"values a line", "12\n-7\n1000000000000001\n", InputForm::counted, false, 23},
    {"a value still arriving", "12 34", InputForm::counted, false, 3},
    {"values joined by signs", "1-1-1+1", InputForm::counted, false, 5},
    {"a sign after a value may start the next", "1999000000000001999-", InputForm::counted, false, 19},
    {"signs in a row are a read each", "+-+-+-", InputForm::counted, false, 5},
    {"a sign and white space", "5 - 6\t", InputForm::counted, false, 6},
    {"a word after a value", "5 7x8", InputForm::counted, true, 3},
    {"a word before white space", "5 7x 8", InputForm::counted, false, 5},
    {"a word after a sign", "5 +x", InputForm::counted, true, 3},
    {"a word opening the input", "abc5", InputForm::counted, true, 0},
    {"a long digit run", "3 " + LONG_DIGITS, InputForm::counted, false, 2},
    {"a long run then a sign", LONG_DIGITS + "-" + LONG_DIGITS, InputForm::counted, false, 40},
    {"values only, joined by signs", "4-5+6 7", InputForm::values_only, false, 6},
    {"values only, two signs stop", "4 +-5", InputForm::values_only, true, 2},
    {"values only, a sign before a letter stops", "4 -x", InputForm::values_only, true, 2},
    {"values only, a lone sign", "4 - 5", InputForm::values_only, false, 4},
    {"values only, a word glued to a value", std::string(1, '7').append(5000, '0').append(1, 'x').append(50, 'y'),
     InputForm::values_only, true, 5001},
    {"values only, a short token", "1 2 ab", InputForm::values_only, true, 4},
};

// What the cutter says of `bytes`, the first bytes of the row's input, holds
// for the input however it goes on.
void expect_cut_holds(const Row& row, const Reads& whole, std::string_view bytes, const ReadCutter& cutter) {
    const std::string how = std::string(row.name) + ", the first " + std::to_string(bytes.size()) + " bytes";
    const std::size_t cut = cutter.last_read_end();
    ASSERT_LE(cut, bytes.size()) << how;
    // The bytes before the cut read alone, then those after it, read as the
    // whole does; or they stop the reading where the whole stops.
    Reads joined = read_alone(row.input.substr(0, cut), row.form);
    if (joined.stopped_at_token) {
        EXPECT_EQ(joined.items, whole.items) << how;
        EXPECT_EQ(joined.token, whole.token) << how;
    } else {
        append(joined, read_alone(row.input.substr(cut), row.form));
        EXPECT_EQ(joined.items, whole.items) << how;
    }
    // Where reading stops after the cut, the bytes up to the token's end
    // read as the whole does, token and all.
    if (cutter.stop_is_whole()) {
        ASSERT_LE(cutter.stop_end(), bytes.size()) << how;
        const Reads up_to_stop = read_alone(row.input.substr(0, cutter.stop_end()), row.form);
        EXPECT_EQ(up_to_stop.items, whole.items) << how;
        EXPECT_TRUE(up_to_stop.stopped_at_token) << how;
        EXPECT_EQ(up_to_stop.token, whole.token) << how;
    }
    // No later read end is certain yet: white space past the prefix would
    // end any read in progress there.
    if (!cutter.reading_stops() && bytes.size() < row.input.size()) {
        std::string spaced(bytes);
        spaced.push_back(' ');
        ReadCutter with_space(row.form, TOKEN_BYTES);
        with_space.look_at(spaced);
        EXPECT_GE(with_space.last_read_end(), cut) << how;
    }
}

TEST(ReadCutter, EachPrefixIsCutAtItsLastWholeRead) {
    for (const Row& row : ROWS) {
        const Reads whole = read_alone(row.input, row.form);
        // Fed a byte at a time, as a pipe may give it, up to a stop's end,
        // where the reading thread stops; and each prefix at once.
        ReadCutter byte_by_byte(row.form, TOKEN_BYTES);
        for (std::size_t prefix = 0; prefix <= row.input.size(); ++prefix) {
            const std::string_view bytes = std::string_view(row.input).substr(0, prefix);
            if (!byte_by_byte.stop_is_whole()) {
                byte_by_byte.look_at(bytes);
                expect_cut_holds(row, whole, bytes, byte_by_byte);
            }
            ReadCutter at_once(row.form, TOKEN_BYTES);
            at_once.look_at(bytes);
            expect_cut_holds(row, whole, bytes, at_once);
            if (prefix == row.input.size()) {
                EXPECT_EQ(at_once.last_read_end(), row.last_read_end) << row.name;
                EXPECT_EQ(at_once.reading_stops(), row.stops) << row.name;
            }
        }
    }
}

TEST(ReadCutter, ChunksCutWhereItSaysReadAsTheWhole) {
    // The reading thread's use of it: a chunk fills a piece at a time, is
    // cut at the last read end once full, and the bytes after the cut open
    // the next; the input ends at a stop's end.
    for (const Row& row : ROWS) {
        const Reads whole = read_alone(row.input, row.form);
        for (std::size_t chunk_bytes = 1; chunk_bytes <= 24; ++chunk_bytes) {
            for (const std::size_t piece : {std::size_t{1}, std::size_t{7}}) {
                const std::string how = std::string(row.name) + ", chunks of " + std::to_string(chunk_bytes) +
                                        ", pieces of " + std::to_string(piece);
                ReadCutter cutter(row.form, TOKEN_BYTES);
                std::vector<std::string> chunks(1);
                std::size_t next = 0;
                while (next < row.input.size()) {
                    std::string& chunk = chunks.back();
                    chunk += row.input.substr(next, piece);
                    next = std::min(next + piece, row.input.size());
                    cutter.look_at(chunk);
                    if (cutter.stop_is_whole()) {
                        chunk.resize(cutter.stop_end());
                        break;
                    }
                    if (chunk.size() >= chunk_bytes && cutter.last_read_end() != 0) {
                        const std::size_t cut = cutter.last_read_end();
                        chunks.push_back(chunk.substr(cut));
                        chunks[chunks.size() - 2].resize(cut);
                        cutter.cut_at(cut);
                    }
                }
                Reads joined;
                for (std::size_t i = 0; i < chunks.size(); ++i) {
                    const Reads part = read_alone(chunks[i], row.form);
                    append(joined, part);
                    if (part.stopped_at_token) {
                        // The batch ends with this chunk.
                        joined.stopped_at_token = true;
                        joined.token = part.token;
                        break;
                    }
                    if (i + 1 < chunks.size()) {
                        // Longer than a chunk by at most one read and a piece.
                        EXPECT_LE(chunks[i].size(), chunk_bytes + longest_token(row.input) + piece) << how;
                    }
                }
                EXPECT_EQ(joined.items, whole.items) << how;
                EXPECT_EQ(joined.stopped_at_token, whole.stopped_at_token) << how;
                EXPECT_EQ(joined.token, whole.token) << how;
            }
        }
    }
}

}  // namespace

TEST(ReadCutter, HoldsShortOnlyAChunkThatIsOneValueAndItReadsTheSame) {
    // A chunk with no read end in it, as the reading thread finds it once
    // full: held short to `held` (empty: not held), which must read as the
    // whole chunk does, and the digits after it go on the same read.
    struct HeldRow {
        std::string_view chunk;
        std::string_view held;
        InputForm form;
    };
    const HeldRow rows[] = {
        {"0000000000000000000000000000017", "017", InputForm::counted},
        {"-00000000000000000000000000000001", "-01", InputForm::counted},
        {"+123456789012345678901234567890", "+12345678901234567890", InputForm::counted},
        {"123456789012345678901234567890", "12345678901234567890", InputForm::values_only},
        {"0000", "0", InputForm::values_only},
        {"-0", "-0", InputForm::counted},
        {"+", "", InputForm::counted},
        {"x1234", "", InputForm::counted},
        {"abc", "", InputForm::values_only},
        {"-a", "", InputForm::values_only},
    };
    for (const HeldRow& row : rows) {
        const std::string name(row.chunk);
        ReadCutter cutter(row.form, TOKEN_BYTES);
        cutter.look_at(row.chunk);
        ASSERT_EQ(cutter.last_read_end(), 0U) << name;
        const std::optional<ReadCutter::HeldShort> held = cutter.hold_short(row.chunk);
        ASSERT_EQ(held.has_value(), !row.held.empty()) << name;
        if (!held) continue;
        std::string bytes(row.chunk);
        bytes.replace(held->to, bytes.size() - held->to, bytes, held->from, held->digits);
        ASSERT_EQ(bytes, row.held) << name;
        EXPECT_EQ(read_alone(bytes, row.form).items, read_alone(row.chunk, row.form).items) << name;
        bytes += "9 5";
        cutter.look_at(bytes);
        EXPECT_EQ(cutter.last_read_end(), row.held.size() + 2) << name;
    }
}
