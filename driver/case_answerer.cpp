#include "driver/case_answerer.h"

CaseAnswerer::CaseAnswerer(AnswerWriter& writer, WorkerPool& workers, std::size_t block_values)
    : writer_(writer), workers_(workers), at_once_(workers.size() == 0), block_values_(block_values) {
    if (at_once_) return;
    blocks_.resize(std::size_t{2} * workers_.size() + 1);
    for (Block& block : blocks_) {
        // Left uninitialised, so a slot costs memory only once it is used.
        block.values = std::make_unique_for_overwrite<std::int64_t[]>(block_values_);
        block.answers = std::make_unique_for_overwrite<std::int32_t[]>(block_values_);
    }
    start_filling(blocks_.front());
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
    if (at_once_) return true;
    if (filling_ == nullptr) return false;  // a write failed: nothing more goes out
    const std::size_t values = filled();
    if (values == 0 && written_ == sent_) return true;
    if (!started_) {
        // Everything so far is in the first block: a small input, or a
        // person typing. Answering it here starts no thread.
        for (std::size_t i = 0; i < values; ++i) {
            if (!writer_.put(count_large_cofactor_divisors(filling_->values[i]))) return false;
        }
        start_filling(*filling_);
        return true;
    }
    if (values != 0) send(*filling_, values);
    return write_answered(true);
}

bool CaseAnswerer::send_filled_block() {
    if (!started_) {
        started_ = true;
        working_ = workers_.start_job([this] { work(); });
    }
    send(*filling_, block_values_);
    return write_answered(false);
}

void CaseAnswerer::send(Block& block, std::size_t values) {
    block.size = values;
    if (working_ == 0) {
        // No thread could be started: the reading thread answers alone.
        for (std::size_t i = 0; i < block.size; ++i) block.answers[i] = count_large_cofactor_divisors(block.values[i]);
        block.answered = true;
    }
    {
        const std::lock_guard lock(mutex_);
        ++sent_;
    }
    block_sent_.notify_one();
    // None until write_answered has made room, and for good if a write fails.
    filling_ = nullptr;
    fill_next_ = fill_end_ = nullptr;
}

bool CaseAnswerer::write_answered(bool all) {
    while (written_ != sent_) {
        Block& oldest = slot(written_);
        // The next block fills the oldest one's slot once every slot is taken.
        const bool must_wait = all || sent_ - written_ == blocks_.size();
        {
            std::unique_lock lock(mutex_);
            if (!oldest.answered) {
                if (!must_wait) break;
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
        for (std::size_t i = 0; i < block.size; ++i) block.answers[i] = count_large_cofactor_divisors(block.values[i]);
        lock.lock();
        block.answered = true;
        block_answered_.notify_one();
    }
}
