// Workers claiming the ranges of a regular file (ClaimedRanges) with no
// thread handing them out: a range's number is the next of an atomic count,
// its chunk the one in that number's slot of a ring. The ring lets a window
// of ranges be in flight, from the oldest not written on; writing a chunk
// moves it to the slot of the range it lets in (another, should the output
// keep it: ChunkPool::pass_on), and a range let in by a window grown for a
// worker started takes its chunk from the pool, made if none is free, so
// that memory follows the workers that run. Whichever worker finds the
// oldest range not yet written answered writes it, and any after it that are
// (a token taken by exchange, not a lock), so the answers leave in input
// order. A worker waits only when the ring is full, and is woken only then.
// The first range that cannot be read by itself ends the claims: no range
// from it on is written, and the batch reads on in order from its start.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "driver/pipeline/batch_end.h"
#include "driver/pipeline/chunk_pool.h"
#include "driver/pipeline/claimed_ranges.h"
#include "driver/pipeline/input_chunk.h"
#include "driver/pipeline/ordered_output.h"
#include "driver/streams/byte_channels.h"
#include "driver/reading/input_form.h"

class RangeClaims {
public:
    // Chunks come from `pool`; a chunk written counts its bytes as read from
    // `input`, so that it stands where the chunks written end; the claims
    // end the batch through `end` when the output wants no more or memory
    // runs out.
    RangeClaims(const ClaimedRanges& ranges, InputForm form, std::size_t token_bytes, ChunkPool& pool,
                InputSource& input, BatchEnd& end);
    RangeClaims(const RangeClaims&) = delete;
    RangeClaims& operator=(const RangeClaims&) = delete;

    // Called before any worker claims, by the thread that then waits for
    // them: a window of `window` chunks in flight, up to `most` as it grows,
    // filled with the pool's free chunks first (more are made as they are
    // wanted), written to `output`.
    void start(std::size_t window, std::size_t most, OrderedOutput& output);

    // The window is to grow to `window` chunks in flight, as more workers
    // run: it does once the next chunk is written. Any thread.
    void want_window(std::size_t window) { wanted_.store(window); }

    // A worker's part: claims, reads, answers and writes ranges until none
    // is left to claim, the output wants no more, or memory runs out. Any
    // number of threads at once.
    void claim_until_done();

    // No range more is claimed, and none more written. Any thread.
    void stop() { lower_limit(0); }

    // Once every worker has returned from claim_until_done(): the ranges
    // written; the chunks in the ring given back to the pool, for the batch
    // to use again.
    std::uint64_t written() const { return written_.load(); }
    void give_back_chunks();

private:
    struct Slot {
        // Set by the worker that claims the slot's range, before `ready`
        // (the chunk only when there is none); the chunk moved by the
        // writer, before `written_` or `window_` lets the range in.
        InputChunk* chunk = nullptr;
        std::uint64_t file_bytes = 0;
        // One more than the number of the range answered in the chunk: set
        // (seq_cst) once answered, read by whoever may write it.
        std::atomic<std::uint64_t> ready{0};
        // Workers waiting for a range of this slot to be let in (under
        // `mutex`, counted seq_cst), woken once it is (wake_next_let_in).
        std::atomic<unsigned> waiting{0};
        std::mutex mutex;
        std::condition_variable let_in;
    };

    Slot& slot(std::uint64_t number) { return slots_[static_cast<std::size_t>(number % most_)]; }
    // Whether range `number` is answered and next to be written, ahead of
    // the limit.
    bool writable(std::uint64_t number);
    // Waits until range `number`'s slot is free: false, at once or after
    // waiting, when the range is not to be read (at or past the limit).
    bool wait_for_slot(std::uint64_t number);
    // Writes what is ready in order, unless another thread is writing.
    void write_ready();
    // The writer: writes the answers of `oldest`'s range. False once the
    // output wants no more, when the claims and the batch end.
    bool write(const Slot& oldest);
    // Ranges from `number` on are neither read nor written.
    void lower_limit(std::uint64_t number);
    // Wakes the workers waiting in the slot of range `number`, if any wait.
    void let_in(std::uint64_t number);
    // The first range not let in: those before it have a free slot.
    std::uint64_t let_in_end() const;
    // Wakes the worker of the oldest range let in and not yet woken, if it
    // waits; false when every range let in has been. Any thread: each range
    // is woken by one (woken_until_).
    bool wake_next_let_in();
    // Ranges let in and not yet woken before the writer wakes one.
    static constexpr std::uint64_t WAKE_RELAY_AFTER = 4;
    // Wakes every worker waiting for a slot.
    void let_all_in();

    const ClaimedRanges& ranges_;
    const InputForm form_;
    const std::size_t token_bytes_;
    ChunkPool& pool_;
    InputSource& input_;
    BatchEnd& end_;
    OrderedOutput* output_ = nullptr;  // set by start()

    // Set by start(), then fixed.
    std::size_t most_ = 1;
    std::unique_ptr<Slot[]> slots_;
    // The ranges in flight at most, from the oldest not written on: grown
    // by the writer only, to what is wanted, before it writes.
    std::atomic<std::size_t> window_{1};
    std::atomic<std::size_t> wanted_{1};

    // All seq_cst, as a worker that publishes an answered range and then
    // looks for the writing token, and a writer that lets go of it and then
    // looks for a range answered, must each see what the other did.
    std::atomic<std::uint64_t> next_{0};      // the next range's number
    std::atomic<std::uint64_t> limit_{0};     // the first range not to read
    std::atomic<std::uint64_t> written_{0};   // ranges written, in order
    std::atomic<bool> writing_{false};        // the writing token

    // The ranges before this one have been let in and their waiting workers
    // woken; moved on by compare-exchange, by whichever thread wakes the
    // next (seq_cst, read against written_ and window_).
    std::atomic<std::uint64_t> woken_until_{0};
};
