#include "driver/case_answerer.h"

#include <system_error>

CaseAnswerer::CaseAnswerer(AnswerWriter& writer, unsigned threads, std::size_t block_values)
    : writer_(writer), threads_(threads), block_values_(block_values) {
    if (threads_ == 1) return;
    blocks_.resize(std::size_t{2} * threads_ + 1);
    for (Block& block : blocks_) {
        // Left uninitialised, so a slot costs memory only once it is used.
        block.values = std::make_unique_for_overwrite<std::int64_t[]>(block_values_);
        block.answers = std::make_unique_for_overwrite<std::int32_t[]>(block_values_);
    }
    filling_ = &blocks_.front();
}

CaseAnswerer::~CaseAnswerer() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    block_sent_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

bool CaseAnswerer::drain() {
    if (threads_ == 1) return true;
    if (filling_ == nullptr) return false;  // a write failed: nothing more goes out
    if (filling_->size == 0 && written_ == sent_) return true;
    if (!started_) {
        // Everything so far is in the first block: a small input, or a
        // person typing. Answering it here starts no thread.
        for (std::size_t i = 0; i < filling_->size; ++i) {
            if (!writer_.put(count_large_cofactor_divisors(filling_->values[i]))) return false;
        }
        filling_->size = 0;
        return true;
    }
    if (filling_->size != 0) send(*filling_);
    return write_answered(true);
}

bool CaseAnswerer::send_filled_block() {
    if (!started_) start_workers();
    send(*filling_);
    return write_answered(false);
}

void CaseAnswerer::send(Block& block) {
    if (workers_.empty()) {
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
        oldest.size = 0;
        ++written_;
    }
    filling_ = &slot(sent_);
    return true;
}

void CaseAnswerer::start_workers() {
    started_ = true;
    try {
        workers_.reserve(threads_);
        for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // The system would not give us them all: the ones started serve,
        // and with none, the reading thread answers alone.
    }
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
