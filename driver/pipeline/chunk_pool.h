// The batch's chunks: each made when one is wanted and none is free, so that
// memory follows the input and the threads that started; those free to fill
// again; and the one the output keeps after a write (OrderedOutput::
// chunk_kept()), which stays as it is until the output names another or
// none. Room for every chunk there can be is reserved up front: giving a
// chunk back never asks for memory, as it happens where running out of
// memory could not be reported. Every member takes the pool's own lock, the
// last lock its caller takes: it is held while nothing else is taken.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "driver/pipeline/input_chunk.h"

class ChunkPool {
public:
    // Makes a chunk, or returns null when there is no memory for it. Tests
    // stand in one that runs out.
    using MakeChunk = std::unique_ptr<InputChunk> (*)(std::size_t chunk_bytes);
    // A new chunk with room for `chunk_bytes` of input and as many bytes of
    // answers, or null when there is no memory for it.
    static std::unique_ptr<InputChunk> make_input_chunk(std::size_t chunk_bytes);

    // Chunks of `chunk_bytes`, up to `most` in use at once and one the
    // output keeps.
    ChunkPool(std::size_t chunk_bytes, std::size_t most, MakeChunk make = make_input_chunk);
    ChunkPool(const ChunkPool&) = delete;
    ChunkPool& operator=(const ChunkPool&) = delete;

    // The reading thread: a free chunk, made if none is free. Null when none
    // is free and none could be made: then memory_cap() is how many may be
    // in flight. Throws std::bad_alloc when there is no chunk to use at all.
    InputChunk* take_or_make();
    // A worker claiming a range with no chunk: a free chunk, made if none
    // is free; null when there is no memory or no room for one more.
    InputChunk* take_for_range();
    // Whoever writes `written`, just taken by the output, which now keeps
    // `kept` (OrderedOutput::chunk_kept()): `written` is free again unless
    // kept, and the chunk kept before once the output names another or
    // none.
    void after_write(InputChunk& written, const InputChunk* kept);
    // The writer of the claims, holding their writing token: after_write,
    // then a free chunk for the range that write lets in (`written` itself
    // unless the output keeps it), or null when none is free.
    InputChunk* pass_on(InputChunk& written, const InputChunk* kept);
    // The thread starting the claims: a free chunk, or null when none is;
    // none is made.
    InputChunk* take_free();
    // The thread ending the claims: a chunk they no longer use.
    void give_back(InputChunk* chunk);

    // Set once a chunk could not be made: the chunks to use that there were
    // then, all that may be in flight from then on.
    std::optional<std::size_t> memory_cap() const;
    // Chunks made (for tests: memory follows the input).
    std::size_t made() const;

private:
    // With mutex_ held.
    InputChunk* pop_free();
    void keep_or_free(InputChunk& written, const InputChunk* kept);

    const std::size_t chunk_bytes_;
    const std::size_t room_;
    const MakeChunk make_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<InputChunk>> chunks_;  // every chunk made, guarded by mutex_
    std::vector<InputChunk*> free_;                    // guarded by mutex_
    InputChunk* kept_ = nullptr;                       // guarded by mutex_
    std::optional<std::size_t> memory_cap_;            // guarded by mutex_
};
