#include "driver/pipeline/batch_end.h"

void BatchEnd::end(std::unique_lock<std::mutex>& /*lock*/) {
    ended_ = true;
    work_waiting_.notify_all();
    chunk_written_.notify_all();
    // The reading thread may be waiting for input that is no longer wanted.
    input_.stop_waiting();
}

void BatchEnd::end_out_of_memory(std::unique_lock<std::mutex>& lock) {
    out_of_memory_ = true;
    end(lock);
}

void BatchEnd::end() {
    std::unique_lock lock(mutex_);
    end(lock);
}

void BatchEnd::end_out_of_memory() {
    std::unique_lock lock(mutex_);
    end_out_of_memory(lock);
}

void BatchEnd::stop_work() {
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
    }
    work_waiting_.notify_all();
}
