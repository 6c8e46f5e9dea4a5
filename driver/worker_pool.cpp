#include "driver/worker_pool.h"

#include <new>
#include <system_error>
#include <utility>

WorkerPool::~WorkerPool() {
    finish_job();
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    job_started_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

unsigned WorkerPool::start_job(std::function<void()> job) {
    if (threads_.empty()) {
        try {
            threads_.reserve(size_);
            while (threads_.size() < size_) threads_.push_back(start_thread_([this] { serve(); }));
        } catch (const std::system_error&) {
            // The system would not give us them all: the ones started serve,
            // and with none the reading thread answers alone.
        } catch (const std::bad_alloc&) {
            // Nor the memory for one more thread's start: the same.
        }
    }
    {
        const std::lock_guard lock(mutex_);
        job_ = std::move(job);
        ++jobs_started_;
        running_ = static_cast<unsigned>(threads_.size());
    }
    job_started_.notify_all();
    return static_cast<unsigned>(threads_.size());
}

void WorkerPool::finish_job() {
    std::unique_lock lock(mutex_);
    job_finished_.wait(lock, [this] { return running_ == 0; });
    job_ = nullptr;
}

void WorkerPool::serve() {
    std::uint64_t jobs_seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        job_started_.wait(lock, [&] { return closing_ || jobs_started_ != jobs_seen; });
        if (closing_) return;
        jobs_seen = jobs_started_;
        // Run outside the lock, from a copy; job_ only changes once every
        // worker has returned from it.
        const std::function<void()> job = job_;
        lock.unlock();
        job();
        lock.lock();
        if (--running_ == 0) job_finished_.notify_all();
    }
}
