// The threads_fuzz seeds in tests/fuzz/corpus/threads, read with the target's
// own decoder: each must stand for what its name says, so that a change of
// the input layout that leaves them meaning something else fails here rather
// than quietly turning the corpus into other inputs.
#ifdef COFACTOR_SOURCE_DIR
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/threads_fuzz_seeds.h"
#include "support/scripted_batch.h"

namespace {

const std::filesystem::path CORPUS = std::filesystem::path(COFACTOR_SOURCE_DIR) / "tests/fuzz/corpus/threads";

ThreadsFuzzInput decode_seed_file(const std::string& name) {
    std::ifstream file(CORPUS / name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    FuzzBytes fuzz_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return decode_threads_fuzz_input(fuzz_bytes);
}

bool some_read_waits(const ThreadsFuzzInput& in) {
    return std::find(in.script.waits.begin(), in.script.waits.end(), true) != in.script.waits.end();
}

struct NameWord {
    std::string word;
    // Both ways: a seed without the word must not have the property either.
    bool only_with_the_word;
    std::function<bool(const ThreadsFuzzInput&)> holds;
};

// What a word in a seed's name promises of the decoded input.
const std::vector<NameWord> NAME_WORDS = {
    {"file_", true, [](const ThreadsFuzzInput& in) { return in.file; }},
    {"no_count", true, [](const ThreadsFuzzInput& in) { return in.form == InputForm::values_only; }},
    {"read_error", true, [](const ThreadsFuzzInput& in) { return in.script.ends_with_error; }},
    {"answers_after", true, [](const ThreadsFuzzInput& in) { return !in.script.answers_while_waiting; }},
    {"output_fails", true,
     [](const ThreadsFuzzInput& in) { return in.sink_limit < threads_fuzz_seed_parts::OUTPUT_ROOM; }},
    {"waits", false, [](const ThreadsFuzzInput& in) { return !in.file && some_read_waits(in); }},
    {"every_read_may_wait", false, [](const ThreadsFuzzInput& in) { return !in.file && in.script.waits.empty(); }},
    {"pieces", false, [](const ThreadsFuzzInput& in) { return in.script.pieces != std::vector<std::size_t>{REST_OF_INPUT_PIECE}; }},
    // Chunks of one byte leave no bytes to read around a cut.
    {"by_ranges", false, [](const ThreadsFuzzInput& in) { return in.file && in.chunk_bytes > 1; }},
    {"in_order", false, [](const ThreadsFuzzInput& in) { return in.file && in.chunk_bytes == 1; }},
    {"large_chunks", false, [](const ThreadsFuzzInput& in) { return in.chunk_bytes >= threads_fuzz_layout::LARGE_CHUNK_BASE; }},
    {"many_chunks", false, [](const ThreadsFuzzInput& in) { return in.input.size() >= 10 * in.chunk_bytes; }},
    {"four_threads", false, [](const ThreadsFuzzInput& in) { return in.threads == 4; }},
    {"five_threads", false, [](const ThreadsFuzzInput& in) { return in.threads == 5; }},
    {"one_in_flight", false, [](const ThreadsFuzzInput& in) { return in.chunks_in_flight == 1; }},
    {"eight_in_flight", false, [](const ThreadsFuzzInput& in) { return in.chunks_in_flight == 8; }},
};

TEST(ThreadsFuzzSeeds, EachSeedStandsForWhatItsNameSays) {
    for (const ThreadsFuzzSeed& seed : threads_fuzz_seeds()) {
        const ThreadsFuzzInput in = decode_seed_file(seed.name);
        for (const NameWord& word : NAME_WORDS) {
            const bool named = seed.name.find(word.word) != std::string::npos;
            if (named || word.only_with_the_word) {
                EXPECT_EQ(word.holds(in), named) << seed.name << (named ? " is not " : " is ") << word.word;
            }
        }
    }
}

// The files are the rows as the seed writer writes them: a row changed, or
// the layout, and the files not written again, fails here.
TEST(ThreadsFuzzSeeds, EachSeedFileDecodesToItsRow) {
    for (const ThreadsFuzzSeed& seed : threads_fuzz_seeds()) {
        SCOPED_TRACE(seed.name);
        const ThreadsFuzzInput& want = seed.input;
        const ThreadsFuzzInput got = decode_seed_file(seed.name);
        EXPECT_EQ(got.threads, want.threads);
        EXPECT_EQ(got.chunk_bytes, want.chunk_bytes);
        EXPECT_EQ(got.chunks_in_flight, want.chunks_in_flight);
        EXPECT_EQ(got.sink_limit, want.sink_limit);
        EXPECT_EQ(got.form, want.form);
        EXPECT_EQ(got.file, want.file);
        EXPECT_EQ(got.script.pieces, want.script.pieces);
        EXPECT_EQ(got.script.ends_with_error, want.script.ends_with_error);
        EXPECT_EQ(got.script.answers_while_waiting, want.script.answers_while_waiting);
        EXPECT_EQ(got.script.waits, want.script.waits);
        EXPECT_EQ(got.input, want.input);
    }
}

// A seed named for claimed ranges has them claimed when run as the target
// runs it on threads: the first read of a file, or the count's, can take all
// of a short input in order, and then the claims are never raced.
TEST(ThreadsFuzzSeeds, ClaimedSeedsHaveRangesClaimed) {
    for (const ThreadsFuzzSeed& seed : threads_fuzz_seeds()) {
        if (seed.name.find("file_claimed") == std::string::npos) continue;
        const ThreadsFuzzInput in = decode_seed_file(seed.name);
        ScriptedBatch batch{.input = in.input, .script = in.script, .sink_limit = in.sink_limit, .form = in.form};
        batch.script.file = in.file;
        batch.threads = in.threads;
        batch.chunks = {.chunk_bytes = in.chunk_bytes, .chunks_in_flight = in.chunks_in_flight};
        EXPECT_GT(run_scripted_batch(batch).claimed_chunks, 0U) << seed.name;
    }
}

// A file there that no row names is a seed nobody can write again. Inputs
// the fuzzer found are kept as they came, in findings/ below (libFuzzer
// reads a corpus with its subdirectories).
TEST(ThreadsFuzzSeeds, CorpusHoldsTheRowsAndNothingElse) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(CORPUS)) {
        if (entry.is_directory() && entry.path().filename() == "findings") continue;
        files.insert(entry.path().filename().string());
    }
    std::set<std::string> rows;
    for (const ThreadsFuzzSeed& seed : threads_fuzz_seeds()) EXPECT_TRUE(rows.insert(seed.name).second) << seed.name;
    EXPECT_EQ(files, rows);
}

// The seeds start the fuzzer at every thread count, both forms, pipes and
// files.
TEST(ThreadsFuzzSeeds, SeedsReachEveryThreadCountFormAndKindOfInput) {
    std::set<unsigned> threads;
    std::set<std::pair<bool, InputForm>> kinds;
    for (const ThreadsFuzzSeed& seed : threads_fuzz_seeds()) {
        threads.insert(seed.input.threads);
        kinds.insert({seed.input.file, seed.input.form});
    }
    EXPECT_EQ(threads, (std::set<unsigned>{2, 3, 4, 5}));
    EXPECT_EQ(kinds.size(), 4u);
}

}  // namespace
#endif
