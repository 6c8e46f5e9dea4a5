#include "driver/case_answerer.h"

#include <algorithm>
#include <new>
#include <utility>

CaseAnswerer::CaseAnswerer(AnswerWriter& writer, WorkerPool& workers, std::size_t block_values,
                           std::size_t storable_blocks)
    : writer_(writer),
      workers_(workers),
      no_workers_(workers.size() == 0),
      block_values_(no_workers_ ? std::min(block_values, ON_THREAD_BLOCK_VALUES) : block_values),
      storable_blocks_(storable_blocks) {
    blocks_.resize(slots_for_workers(workers_.size()));
    if (!allocate(blocks_.front())) throw std::bad_alloc();
    start_filling(blocks_.front());
}

bool CaseAnswerer::allocate(Block& block) {
    if (blocks_allocated_ == storable_blocks_) return false;
    try {
        // Left uninitialised: every value is written before it is read.
        auto values = std::make_unique_for_overwrite<std::int64_t[]>(block_values_);
        block.answers = std::make_unique_for_overwrite<std::int32_t[]>(block_values_);
        block.values = std::move(values);
    } catch (const std::bad_alloc&) {
        return false;
    }
    ++blocks_allocated_;
    return true;
}

void CaseAnswerer::ready_next_slot() {
    Block& next = slot(sent_);
    if (next.values != nullptr || allocate(next)) return;
    // The first time round the slots, as here, blocks sent so far are in
    // the first ones, each in the slot of its own number: with the ring cut
    // to those, every block sent stays in its slot, and the next goes into
    // the oldest's once it is written. Workers find slots under mutex_.
    const std::lock_guard lock(mutex_);
    blocks_.resize(blocks_allocated_);
}

CaseAnswerer::~CaseAnswerer() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    block_sent_.notify_all();
    if (started_) workers_.finish_job();
}

bool CaseAnswerer::drain() {
    if (filling_ == nullptr) return false;  // a write failed: nothing more goes out
    const std::size_t values = filled();
    if (values == 0 && written_ == sent_) return true;
    // Everything so far is in the first block: a small input, or a person
    // typing. Answering it here starts no thread.
    if (!started_) return answer_here(values);
    if (values != 0) send(*filling_, values, is_cheap(*filling_, values));
    return write_answered(true);
}

bool CaseAnswerer::answer_repeatedly(std::int64_t value, std::uint64_t times) {
    return drain() && writer_.put_repeated(count_large_cofactor_divisors(value), times);
}

bool CaseAnswerer::answer_here(std::size_t values) {
    Block& block = *filling_;
    count_large_cofactor_divisors({block.values.get(), values}, {block.answers.get(), values});
    for (std::size_t i = 0; i < values; ++i) {
        if (!writer_.put(block.answers[i])) {
            filling_ = nullptr;
            fill_next_ = fill_end_ = nullptr;
            return false;
        }
    }
    start_filling(block);
    return true;
}

bool CaseAnswerer::send_filled_block() {
    if (no_workers_) return answer_here(block_values_);
    const bool cheap = is_cheap(*filling_, block_values_);
    if (!started_) {
        if (cheap) return answer_here(block_values_);
        started_ = true;
        working_ = workers_.start_job([this] { work(); });
    }
    send(*filling_, block_values_, cheap);
    return write_answered(false);
}

void CaseAnswerer::send(Block& block, std::size_t values, bool cheap) {
    block.size = values;
    // No thread could be started, and the reading thread answers alone; or
    // the block costs less to answer than to hand over, and answering it
    // here keeps no older block from a worker. Blocks are claimed in order,
    // so it may be claimed here only when every block before it has been:
    // then it stays so, as only this thread sends blocks.
    bool here = working_ == 0;
    if (!here && cheap) {
        const std::lock_guard lock(mutex_);
        here = claimed_ == sent_;
    }
    if (here) answer_block(block);
    {
        const std::lock_guard lock(mutex_);
        ++sent_;
        if (here) {
            ++claimed_;
            block.answered = true;
        }
    }
    if (!here) block_sent_.notify_one();
    // None until write_answered has made room, and for good if a write fails.
    filling_ = nullptr;
    fill_next_ = fill_end_ = nullptr;
}

bool CaseAnswerer::write_answered(bool all) {
    ready_next_slot();
    while (written_ != sent_) {
        Block& oldest = slot(written_);
        // The next block fills the oldest one's slot once every slot is taken.
        const bool must_wait = all || sent_ - written_ == blocks_.size();
        {
            std::unique_lock lock(mutex_);
            if (!oldest.answered) {
                if (!must_wait) break;
                // A block no worker has taken yet is answered here rather
                // than waited for: the reading thread is one of the threads
                // asked for, and sleeping would leave its CPU idle.
                if (claimed_ != sent_) {
                    Block& unclaimed = slot(claimed_++);
                    lock.unlock();
                    answer_block(unclaimed);
                    lock.lock();
                    unclaimed.answered = true;
                    continue;
                }
                block_answered_.wait(lock, [&oldest] { return oldest.answered; });
            }
            oldest.answered = false;
        }
        for (std::size_t i = 0; i < oldest.size; ++i) {
            if (!writer_.put(oldest.answers[i])) return false;
        }
        ++written_;
    }
    start_filling(slot(sent_));
    return true;
}

void CaseAnswerer::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        block_sent_.wait(lock, [this] { return stopping_ || claimed_ != sent_; });
        if (stopping_) return;
        Block& block = slot(claimed_++);
        lock.unlock();
        answer_block(block);
        lock.lock();
        block.answered = true;
        block_answered_.notify_one();
    }
}

void CaseAnswerer::answer_block(Block& block) {
    count_large_cofactor_divisors({block.values.get(), block.size}, {block.answers.get(), block.size});
}
