// Workers claiming the ranges of a regular file (ClaimedRanges) with no
// thread handing them out: a range's number is the next of an atomic count,
// its chunk the one in that number's slot of a ring. The ring lets a window
// of ranges be in flight, from the oldest not written on; writing a chunk
// moves it to the slot of the range it lets in, and a range let in by a
// window grown for a worker started makes its chunk, so that memory follows
// the workers that run. Whichever worker finds the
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
#include <vector>

#include "driver/pipeline/claimed_ranges.h"
#include "driver/pipeline/input_chunk.h"
#include "driver/reading/input_form.h"

class RangeClaims {
public:
    // What the claims need of the batch around them.
    class Batch {
    public:
        // A new chunk the batch keeps, or null when there is no memory for
        // one. Any thread.
        virtual InputChunk* make_chunk() = 0;
        // Writes the answers of `chunk`, which spans `file_bytes` of the file
        // past the chunk before it. False once the output wants no more.
        // Called by one thread at a time, chunk after chunk in input order.
        virtual bool write(const InputChunk& chunk, std::uint64_t file_bytes) = 0;
        // The chunk the output may read again (OrderedOutput::chunk_kept()),
        // asked by the thread that just wrote.
        virtual const InputChunk* chunk_kept() = 0;
        // Memory for a chunk's bytes or lines ran out, on the calling
        // thread: the batch ends out_of_memory.
        virtual void out_of_memory() = 0;

    protected:
        ~Batch() = default;
    };

    RangeClaims(const ClaimedRanges& ranges, InputForm form, std::size_t token_bytes, Batch& batch);
    RangeClaims(const RangeClaims&) = delete;
    RangeClaims& operator=(const RangeClaims&) = delete;

    // Called before any worker claims, by the thread that then waits for
    // them: a window of `window` chunks in flight, up to `most` as it grows,
    // filled with `chunks` first (more are made as they are wanted), the
    // output keeping `kept` (or null).
    void start(std::size_t window, std::size_t most, const std::vector<InputChunk*>& chunks, InputChunk* kept);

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
    // written, and every chunk the claims hold (those in the ring and the
    // one kept aside), for the batch to use again.
    std::uint64_t written() const { return written_.load(); }
    std::vector<InputChunk*> chunks() const;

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
    Batch& batch_;

    // Set by start(), then fixed.
    std::size_t most_ = 1;
    std::unique_ptr<Slot[]> slots_;
    // The ranges in flight at most, from the oldest not written on: grown
    // by the writer only, to what is wanted, before it writes.
    std::atomic<std::size_t> window_{1};
    std::atomic<std::size_t> wanted_{1};
    // The chunk swapped out of its slot while the output keeps it: written
    // by the writer only (the token `writing_` passes it on).
    InputChunk* kept_aside_ = nullptr;
    std::vector<InputChunk*> unused_;  // given, and more than the ring needs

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
