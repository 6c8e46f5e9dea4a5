/*
 * Passes chunks through a ring indexed by sequence number: take() gives out the next one, and
 * answered() marks it and writes the unbroken run of answered chunks from the oldest.
 */
#include "driver/pipeline/chunks_in_flight.h"

ChunksInFlight::ChunksInFlight(std::size_t most, ChunkPool& pool, BatchEnd& end,
                               std::condition_variable& chunk_written)
    : pool_(pool), end_(end), chunk_written_(chunk_written), ring_(most) {}

// Needs waiting() above zero under the same lock, as nothing here waits.
ChunksInFlight::Taken ChunksInFlight::take() {
    const std::uint64_t sequence = taken_++;
    check();
    return {sequence, *ring_[index(sequence)].chunk};
}

void ChunksInFlight::answered(std::uint64_t sequence, OrderedOutput& output, std::unique_lock<std::mutex>& lock) {
    ring_[index(sequence)].answered = true;
    // Whoever is writing writes this chunk too when its turn comes.
    if (writing_) return;
    writing_ = true;
    // If 5 is answered before 4, this stops at 4; whoever answers 4 then writes both.
    while (!end_.ended() && written_ < handed_ && ring_[index(written_)].answered) {
        InputChunk& oldest = *ring_[index(written_)].chunk;
        lock.unlock();
        const bool more = output.take(oldest);
        const InputChunk* const kept = output.chunk_kept();
        lock.lock();
        pool_.after_write(oldest, kept);
        ++written_;
        check();
        if (!more) end_.end(lock);
        chunk_written_.notify_all();
    }
    writing_ = false;
    // Notifies again because a waiter woken inside the loop could still find writing() true.
    chunk_written_.notify_all();
}
