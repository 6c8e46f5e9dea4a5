// Answers case values in the order they are read: on the reading thread
// itself, or, with more threads, a block of values at a time on worker
// threads while the reading thread goes on reading, and answers blocks
// itself when it would otherwise wait for them, or when they cost less to
// answer than to hand over. Either way the answers reach the writer in input
// order, from the reading thread only.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "driver/answer_writer.h"
#include "driver/worker_pool.h"
#include "rule/divisor_rule.h"

class CaseAnswerer {
public:
    // Enough for the machines this runs on. The memory for blocks does not
    // grow with it past MAX_SLOTS.
    static constexpr unsigned MAX_THREADS = 256;
    // Large enough that handing a block over, which may wake a thread (a
    // system call), costs little beside reading it, even for values that need
    // no counting; small enough that the last blocks, and a block the reading
    // thread answers while a worker waits for the next, keep no thread idle
    // for long. 48 KiB; measured against 2048 to 16384 values.
    static constexpr std::size_t BLOCK_VALUES = 4096;
    // With no workers, values gather in a block this long (or `block_values`,
    // if smaller), answered together on the reading thread when it fills:
    // the rule tells small values from large ones faster over many at once.
    // Small, so the block stays in the first-level cache.
    static constexpr std::size_t ON_THREAD_BLOCK_VALUES = 1024;
    // Handing a value to another CPU, and its answer back, costs about what
    // the rule spends on one value in thirteen of those it must count: a
    // block in which fewer than one value in CHEAP_SHARE needs counting is
    // answered on the reading thread, when no block sent before it waits
    // for a worker. Input of such blocks alone starts no thread.
    static constexpr std::size_t CHEAP_SHARE = 16;
    // Slots for the blocks in flight and the one filling, SLOTS_PER_THREAD
    // for each worker and the reading thread: enough that a worker finds a
    // block waiting while the reading thread answers one and the oldest is
    // still being answered.
    static constexpr std::size_t SLOTS_PER_THREAD = 3;
    // But never more than this many, whatever the thread count: 3 MiB of
    // blocks at the most. Up to 21 threads each still has its three. Past
    // that some workers find no block waiting; but a worker answers a block
    // in no more time than the one reading thread takes to read and write
    // it, so no more than a few workers are ever busy at once.
    static constexpr std::size_t MAX_SLOTS = 64;
    static constexpr std::size_t slots_for_workers(unsigned workers) {
        return std::min(SLOTS_PER_THREAD * (std::size_t{workers} + 1), MAX_SLOTS);
    }

    // The workers for `threads` threads in all: the reading thread, which
    // answers blocks too, is one of them. Precondition: threads >= 1.
    static constexpr unsigned workers_for_threads(unsigned threads) { return threads - 1; }

    // Values gather in blocks of `block_values` (small ones only in tests).
    // With a pool of no threads, a full block is answered and written at
    // once. Else the first block to fill that is not cheap sets the pool's
    // workers to answer blocks, starting them if they are not yet running: a
    // small input starts none. The reading thread then reads and writes, and
    // when every slot is taken answers a block no worker has taken yet rather
    // than sleep: the program's threads are the workers and the reading
    // thread.
    // `storable_blocks` stands in, in tests, for memory running out after
    // that many blocks' storage.
    CaseAnswerer(AnswerWriter& writer, WorkerPool& workers, std::size_t block_values = BLOCK_VALUES,
                 std::size_t storable_blocks = SIZE_MAX);
    // Stops the workers and waits for them to leave, dropping blocks not yet
    // written: after a failed write there is nowhere for them to go.
    ~CaseAnswerer();
    CaseAnswerer(const CaseAnswerer&) = delete;
    CaseAnswerer& operator=(const CaseAnswerer&) = delete;

    // Takes the next value. Returns false if a write failed; the writer
    // holds the reason, and nothing more may be given.
    bool answer(std::int64_t value) {
        *fill_next_++ = value;
        return fill_next_ != fill_end_ || send_filled_block();
    }

    // Takes `value` `times` times over, after every value taken so far: the
    // answer is counted once and its line written that many times. Returns
    // false if a write failed, as answer() does.
    bool answer_repeatedly(std::int64_t value, std::uint64_t times);

    // Puts the answer to every value taken so far into the writer, waiting
    // for the workers where it must; the writer is left unflushed. Returns
    // false if a write failed.
    bool drain();

    // Whether workers were set to answer (for tests: small inputs set none).
    bool started_workers() const { return started_; }
    // How many slots have storage for a block (for tests: only those filled).
    std::size_t blocks_allocated() const { return blocks_allocated_; }

private:
    struct Block {
        std::unique_ptr<std::int64_t[]> values;
        std::unique_ptr<std::int32_t[]> answers;
        std::size_t size = 0;   // set by the reading thread as the block is sent
        bool answered = false;  // guarded by mutex_
    };

    // Precondition: the block has its storage (allocate).
    void start_filling(Block& block) {
        filling_ = &block;
        fill_next_ = block.values.get();
        fill_end_ = fill_next_ + block_values_;
    }
    std::size_t filled() const { return static_cast<std::size_t>(fill_next_ - filling_->values.get()); }
    // Gives a slot its storage the first time it is to be filled, so that a
    // small input, at any thread count, costs memory for the blocks it fills
    // only. Slots are first filled in order, so those with storage are
    // always the first blocks_allocated_. Returns false if there is no
    // memory for it.
    bool allocate(Block& block);
    // Makes the slot for the next block to fill ready, allocating it on its
    // first use; with no memory for it, the blocks go round the slots that
    // have storage.
    void ready_next_slot();
    bool send_filled_block();
    // Answers and writes the first `values` of the filling block on this
    // thread, then fills it again. Returns false if a write failed.
    bool answer_here(std::size_t values);
    bool is_cheap(const Block& block, std::size_t values) const {
        return values_needing_count({block.values.get(), values}) * CHEAP_SHARE < values;
    }
    // Makes the block the next to be written: answered here if no worker
    // could be started, or if it is cheap and no block waits for a worker;
    // else left for a worker.
    void send(Block& block, std::size_t values, bool cheap);
    // Writes answered blocks, oldest first: all that were sent when `all`,
    // else those ready now and, when every slot is taken, the oldest. Where
    // it must wait for a block, it first answers those no worker has taken.
    bool write_answered(bool all);
    void work();
    // Counts a block sent and claimed, on whichever thread claimed it.
    static void answer_block(Block& block);

    Block& slot(std::uint64_t sequence) { return blocks_[static_cast<std::size_t>(sequence % blocks_.size())]; }

    AnswerWriter& writer_;
    WorkerPool& workers_;
    const bool no_workers_;  // each full block is answered on the reading thread as it fills
    unsigned working_ = 0;  // workers set to answer blocks
    const std::size_t block_values_;
    // slots_for_workers(workers_.size()) of them, fewer if memory ran out.
    // Only the reading thread changes it, under mutex_.
    std::vector<Block> blocks_;
    std::size_t blocks_allocated_ = 0;  // read and written by the reading thread only
    const std::size_t storable_blocks_;
    // The block the reading thread fills, and where in it the next value
    // goes: kept apart from the block so that taking a value costs little.
    Block* filling_ = nullptr;
    std::int64_t* fill_next_ = nullptr;
    std::int64_t* fill_end_ = nullptr;
    std::uint64_t written_ = 0;  // blocks written, read and written by the reading thread only
    bool started_ = false;

    std::mutex mutex_;
    std::condition_variable block_sent_;
    std::condition_variable block_answered_;
    std::uint64_t sent_ = 0;     // blocks sent: changed by the reading thread under mutex_
    std::uint64_t claimed_ = 0;  // blocks taken to be answered, guarded by mutex_
    bool stopping_ = false;      // guarded by mutex_
};
