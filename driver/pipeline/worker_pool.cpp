#include "driver/pipeline/worker_pool.h"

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

bool WorkerPool::start_one() {
    // Called with mutex_ held: the thread waits for it before it serves.
    if (cannot_start_ || threads_.size() >= size_) return false;
    try {
        threads_.reserve(size_);
        threads_.push_back(start_thread_([this] { serve(); }));
        return true;
    } catch (const std::system_error&) {
        // The system would not give us one more: the ones started serve,
        // and with none the reading thread answers alone.
    } catch (const std::bad_alloc&) {
        // Nor the memory for one more thread's start: the same.
    }
    cannot_start_ = true;
    return false;
}

unsigned WorkerPool::start_job(std::function<void()> job) {
    unsigned running = 0;
    {
        const std::lock_guard lock(mutex_);
        if (threads_.empty()) start_one();
        job_ = std::move(job);
        ++jobs_started_;
        running = running_ = static_cast<unsigned>(threads_.size());
    }
    job_started_.notify_all();
    return running;
}

bool WorkerPool::add_worker() {
    const std::lock_guard lock(mutex_);
    // A thread started now serves the job under way, which it has not seen.
    if (!start_one()) return false;
    ++running_;
    return true;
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
