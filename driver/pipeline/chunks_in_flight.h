// The chunks read in order, from handed on to written: a ring of them by
// number, each taken by the thread that answers it, and written in order by
// whichever thread finishes the oldest not yet written while no other is
// writing (the writing token), with the ones after it that are ready. So the
// answers leave in input order with no thread set aside for writing. Every
// member is called with the batch's lock held; `lock` is it where a member
// lets go of it to write.
#pragma once

#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "driver/pipeline/batch_end.h"
#include "driver/pipeline/chunk_pool.h"
#include "driver/pipeline/input_chunk.h"
#include "driver/pipeline/ordered_output.h"

class ChunksInFlight {
public:
    // Up to `most` in flight; a chunk written goes back to `pool`; a write
    // the output refuses ends the batch (`end`); every write is told on
    // `chunk_written`.
    ChunksInFlight(std::size_t most, ChunkPool& pool, BatchEnd& end, std::condition_variable& chunk_written);

    // The reading thread and a worker that starts another: how many may be
    // in flight, at most the `most` given (fewer when memory runs short).
    void set_limit(std::size_t limit) {
        assert(limit <= ring_.size());
        limit_ = limit;
    }
    // The reading thread: whether as many chunks are in flight as may be.
    bool full() const { return handed_ - written_ >= limit_; }
    // The reading thread: `chunk` is the next to be handed on.
    void fill_next(InputChunk& chunk) { ring_[index(handed_)] = {&chunk, false}; }
    void hand_on() {
        ++handed_;
        check();
    }
    // Workers looking for work, and the reading thread answering alone:
    // chunks handed on and not yet taken to be answered.
    std::uint64_t waiting() const { return handed_ - taken_; }
    // The reading thread, waiting for the chunks handed on to go out:
    // whether every one is written; whether a thread is writing.
    bool all_written() const { return written_ == handed_; }
    bool writing() const { return writing_; }
    // The thread about to answer it (a worker, or the reading thread with
    // none): the oldest chunk not yet taken.
    struct Taken {
        std::uint64_t sequence;
        InputChunk& chunk;
    };
    Taken take();
    // The thread that answered chunk `sequence`: writes it to `output`, and
    // those after it that are ready, unless another thread is writing.
    void answered(std::uint64_t sequence, OrderedOutput& output, std::unique_lock<std::mutex>& lock);
    // The reading thread, once the claims wrote `chunks` more after those
    // written here: the next chunk handed on is numbered after them.
    void skip(std::uint64_t chunks) {
        handed_ = taken_ = written_ = written_ + chunks;
        check();
    }

private:
    struct InFlight {
        InputChunk* chunk = nullptr;
        bool answered = false;
    };
    std::size_t index(std::uint64_t sequence) const { return static_cast<std::size_t>(sequence % ring_.size()); }
    // What ties the counters, checked in debug and sanitizer builds.
    void check() const {
        assert(written_ <= taken_);
        assert(taken_ <= handed_);
        assert(handed_ - written_ <= limit_);
    }

    ChunkPool& pool_;
    BatchEnd& end_;
    std::condition_variable& chunk_written_;
    std::vector<InFlight> ring_;
    // One chunk until workers start, then two for each worker that did and
    // one, fewer if memory runs out.
    std::size_t limit_ = 1;
    // Chunk numbers: handed on, taken to be answered, written.
    std::uint64_t handed_ = 0;
    std::uint64_t taken_ = 0;
    std::uint64_t written_ = 0;
    bool writing_ = false;  // the writing token: a thread is writing
};
