// The pool's two promises that no batch test reaches on purpose: the chunk
// the output keeps after a write is not filled again until the output names
// another or none, and a chunk that cannot be made leaves the batch going on
// with the chunks there are, or ending out of memory when there are none.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "driver/pipeline/chunk_pool.h"

namespace {

constexpr std::size_t CHUNK_BYTES = 64;

// Chunks are made until `makeable` have been, then memory runs out.
std::size_t makeable = 0;
std::unique_ptr<InputChunk> make_while_makeable(std::size_t chunk_bytes) {
    if (makeable == 0) return nullptr;
    --makeable;
    return ChunkPool::make_input_chunk(chunk_bytes);
}

// Every chunk free in `pool`, handed back after looking.
std::set<const InputChunk*> free_chunks(ChunkPool& pool) {
    std::vector<InputChunk*> taken;
    while (InputChunk* const chunk = pool.take_free()) taken.push_back(chunk);
    for (InputChunk* const chunk : taken) pool.give_back(chunk);
    return {taken.begin(), taken.end()};
}

TEST(ChunkPool, TheChunkTheOutputKeepsIsNotFilledAgainUntilItNamesAnotherOrNone) {
    ChunkPool pool(CHUNK_BYTES, 4);
    // Four chunks in flight, written in turn.
    InputChunk& a = *pool.take_or_make();
    InputChunk& b = *pool.take_or_make();
    InputChunk& c = *pool.take_or_make();
    InputChunk& d = *pool.take_or_make();
    struct Write {
        InputChunk& written;
        const InputChunk* kept;  // by the output after it
        std::set<const InputChunk*> free_after;
    };
    const Write writes[] = {
        {a, &a, {}},                    // kept: out of use
        {b, &a, {&b}},                  // the output still keeps a
        {c, &c, {&a, &b}},              // another named: a is free again
        {d, nullptr, {&a, &b, &c, &d}},  // none named: c too
    };
    for (std::size_t step = 0; step < std::size(writes); ++step) {
        pool.after_write(writes[step].written, writes[step].kept);
        EXPECT_EQ(free_chunks(pool), writes[step].free_after) << "write " << step;
    }
}

TEST(ChunkPool, TheClaimsPassOnTheChunkWrittenUnlessTheOutputKeepsIt) {
    ChunkPool pool(CHUNK_BYTES, 4);
    InputChunk* const written = pool.take_or_make();
    InputChunk* const spare = pool.take_or_make();
    pool.give_back(spare);
    EXPECT_EQ(pool.pass_on(*written, nullptr), written);
    EXPECT_EQ(pool.pass_on(*written, written), spare);
    // The one kept is passed on once the output keeps none.
    EXPECT_EQ(pool.pass_on(*spare, nullptr), spare);
    EXPECT_EQ(pool.take_free(), written);
}

TEST(ChunkPool, AChunkThatCannotBeMadeLeavesFewerInFlight) {
    struct Case {
        std::string name;
        std::size_t makeable;
        bool keep_one;  // the output keeps one of those made
        std::size_t cap;  // 0: no chunk to use at all
    };
    const Case cases[] = {
        {"none made", 0, false, 0},
        {"one made, kept", 1, true, 0},
        {"one made", 1, false, 1},
        {"three made", 3, false, 3},
        {"three made, one kept", 3, true, 2},
    };
    for (const Case& c : cases) {
        makeable = c.makeable;
        ChunkPool pool(CHUNK_BYTES, 8, make_while_makeable);
        std::vector<InputChunk*> in_use;
        for (std::size_t made = 0; made < c.makeable; ++made) in_use.push_back(pool.take_or_make());
        if (c.keep_one) pool.after_write(*in_use.back(), in_use.back());
        if (c.cap == 0) {
            EXPECT_THROW(pool.take_or_make(), std::bad_alloc) << c.name;
            continue;
        }
        EXPECT_EQ(pool.take_or_make(), nullptr) << c.name;
        EXPECT_EQ(pool.memory_cap(), c.cap) << c.name;
        // A worker claiming finds no chunk either, and the batch goes on.
        EXPECT_EQ(pool.take_for_range(), nullptr) << c.name;
        EXPECT_EQ(pool.made(), c.makeable) << c.name;
    }
}

TEST(ChunkPool, MakesNoMoreThanItHasRoomFor) {
    ChunkPool pool(CHUNK_BYTES, 2);
    for (int made = 0; made < 3; ++made) EXPECT_NE(pool.take_for_range(), nullptr) << made;
    EXPECT_EQ(pool.take_for_range(), nullptr);
    EXPECT_EQ(pool.made(), 3U);
    EXPECT_FALSE(pool.memory_cap().has_value());
}

}  // namespace
