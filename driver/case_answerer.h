// Answers case values in the order they are read: on the reading thread
// itself, or, with more threads, a block of values at a time on worker
// threads while the reading thread goes on reading. Either way the answers
// reach the writer in input order, from the reading thread only.
#pragma once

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
    // Enough for the machines this runs on; the memory for blocks grows
    // with it, to 100 MiB at the most.
    static constexpr unsigned MAX_THREADS = 256;
    // Large enough that handing a block over, which may wake a thread (a
    // system call), costs little beside reading it, even for values that need
    // no counting; 192 KiB, so a few per thread stay near a megabyte at two.
    static constexpr std::size_t BLOCK_VALUES = 16384;
    // With no workers, values gather in a block this long (or `block_values`,
    // if smaller), answered together on the reading thread when it fills:
    // the rule tells small values from large ones faster over many at once.
    // Small, so the block stays in the first-level cache.
    static constexpr std::size_t ON_THREAD_BLOCK_VALUES = 1024;

    // Values gather in blocks of `block_values` (small ones only in tests).
    // With a pool of no threads, a full block is answered and written at
    // once. Else the first block to fill sets the pool's workers to answer
    // blocks, starting them if they are not yet running: a small input starts
    // none. The reading thread then only reads and writes.
    CaseAnswerer(AnswerWriter& writer, WorkerPool& workers, std::size_t block_values = BLOCK_VALUES);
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

    // Puts the answer to every value taken so far into the writer, waiting
    // for the workers where it must; the writer is left unflushed. Returns
    // false if a write failed.
    bool drain();

    // Whether workers were set to answer (for tests: small inputs set none).
    bool started_workers() const { return started_; }

private:
    struct Block {
        std::unique_ptr<std::int64_t[]> values;
        std::unique_ptr<std::int32_t[]> answers;
        std::size_t size = 0;   // set by the reading thread as the block is sent
        bool answered = false;  // guarded by mutex_
    };

    void start_filling(Block& block) {
        filling_ = &block;
        fill_next_ = block.values.get();
        fill_end_ = fill_next_ + block_values_;
    }
    std::size_t filled() const { return static_cast<std::size_t>(fill_next_ - filling_->values.get()); }
    bool send_filled_block();
    // Answers and writes the first `values` of the filling block on this
    // thread, then fills it again. Returns false if a write failed.
    bool answer_here(std::size_t values);
    void send(Block& block, std::size_t values);
    // Writes answered blocks, oldest first: all that were sent when `all`,
    // else those ready now and, when every slot is taken, the oldest.
    bool write_answered(bool all);
    void work();

    Block& slot(std::uint64_t sequence) { return blocks_[static_cast<std::size_t>(sequence % blocks_.size())]; }

    AnswerWriter& writer_;
    WorkerPool& workers_;
    const bool no_workers_;  // each full block is answered on the reading thread as it fills
    unsigned working_ = 0;  // workers set to answer blocks
    const std::size_t block_values_;
    // Slots for the blocks in flight and the one filling: two per worker
    // keep every worker busy while the oldest block is still being answered.
    std::vector<Block> blocks_;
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
    std::uint64_t claimed_ = 0;  // blocks taken by a worker, guarded by mutex_
    bool stopping_ = false;      // guarded by mutex_
};
