#include "driver/pipeline/chunk_pool.h"

#include <new>
#include <utility>

std::unique_ptr<InputChunk> ChunkPool::make_input_chunk(std::size_t chunk_bytes) {
    try {
        auto chunk = std::make_unique<InputChunk>();
        chunk->bytes.reserve_more(chunk_bytes);
        // As many bytes of answers as of input: more than values of any
        // size need, so that a worker seldom has to ask for memory.
        chunk->lines.reserve_more(chunk_bytes);
        return chunk;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ChunkPool::ChunkPool(std::size_t chunk_bytes, std::size_t most, MakeChunk make)
    : chunk_bytes_(chunk_bytes), room_(most + 1), make_(make) {
    chunks_.reserve(room_);
    free_.reserve(room_);
}

InputChunk* ChunkPool::pop_free() {
    if (free_.empty()) return nullptr;
    // Last in, first out: its pages are the likeliest still touched.
    InputChunk* const chunk = free_.back();
    free_.pop_back();
    return chunk;
}

InputChunk* ChunkPool::take_or_make() {
    const std::lock_guard lock(mutex_);
    if (InputChunk* const chunk = pop_free()) return chunk;
    // Made with the lock held: two threads asking at once make no more than
    // there is room for.
    std::unique_ptr<InputChunk> chunk = chunks_.size() < room_ ? make_(chunk_bytes_) : nullptr;
    if (chunk == nullptr) {
        // No memory for one more: go on with those there are.
        const std::size_t usable = chunks_.size() - (kept_ != nullptr ? 1 : 0);
        if (usable == 0) throw std::bad_alloc();
        memory_cap_ = usable;
        return nullptr;
    }
    chunks_.push_back(std::move(chunk));
    return chunks_.back().get();
}

InputChunk* ChunkPool::take_for_range() {
    if (InputChunk* const chunk = take_free()) return chunk;
    // Made without the lock: workers claiming at once make theirs side by
    // side.
    std::unique_ptr<InputChunk> chunk = make_(chunk_bytes_);
    if (chunk == nullptr) return nullptr;
    const std::lock_guard lock(mutex_);
    // Room was reserved for every chunk there can be: no more is made.
    if (chunks_.size() == room_) return nullptr;
    chunks_.push_back(std::move(chunk));
    return chunks_.back().get();
}

void ChunkPool::after_write(InputChunk& written, const InputChunk* kept) {
    const std::lock_guard lock(mutex_);
    keep_or_free(written, kept);
}

void ChunkPool::keep_or_free(InputChunk& written, const InputChunk* kept) {
    // The output may read a chunk again after a failed write: it is not
    // filled again until the output names another or none.
    if (kept != kept_ && kept_ != nullptr) free_.push_back(kept_);
    if (kept != &written) free_.push_back(&written);
    kept_ = kept == &written ? &written : kept == nullptr ? nullptr : kept_;
}

InputChunk* ChunkPool::pass_on(InputChunk& written, const InputChunk* kept) {
    const std::lock_guard lock(mutex_);
    keep_or_free(written, kept);
    return pop_free();
}

InputChunk* ChunkPool::take_free() {
    const std::lock_guard lock(mutex_);
    return pop_free();
}

void ChunkPool::give_back(InputChunk* chunk) {
    const std::lock_guard lock(mutex_);
    free_.push_back(chunk);
}

std::optional<std::size_t> ChunkPool::memory_cap() const {
    const std::lock_guard lock(mutex_);
    return memory_cap_;
}

std::size_t ChunkPool::made() const {
    const std::lock_guard lock(mutex_);
    return chunks_.size();
}
