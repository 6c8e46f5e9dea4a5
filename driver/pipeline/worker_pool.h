// Threads kept for work handed to all of them at once: started as the work
// calls for them, the first with the first job, serving one job after
// another, stopped and joined with the pool. A job is run by every worker
// started and ends when every worker has returned from it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class WorkerPool {
public:
    // Starts a thread running `serve`, or throws as std::thread's constructor
    // does when the system will not give one. Tests stand in a starter that
    // fails, to show the reading thread answering alone.
    using ThreadStarter = std::function<std::thread(std::function<void()> serve)>;

    // A pool of `size` threads; 0 makes one that never starts any.
    explicit WorkerPool(unsigned size, ThreadStarter start_thread = start_system_thread)
        : size_(size), start_thread_(std::move(start_thread)) {}
    // Waits for the job under way, then stops and joins every thread.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned size() const { return size_; }

    // Has every worker started so far run `job`, starting one first if none
    // is, and returns how many run it: 0 if the system would not give a
    // thread. The previous job must have ended (finish_job).
    unsigned start_job(std::function<void()> job);

    // Starts one more worker, if fewer than size() are, into the job under
    // way (before finish_job), which the worker then runs too.
    // False when none started: all have, or the system would not give one,
    // after which none is asked for again.
    bool add_worker();

    // Waits until every worker has returned from the job (which the job's
    // owner has told to end); afterwards nothing of the job is touched.
    void finish_job();

private:
    static std::thread start_system_thread(std::function<void()> serve) { return std::thread(std::move(serve)); }
    void serve();
    bool start_one();

    const unsigned size_;
    const ThreadStarter start_thread_;
    std::vector<std::thread> threads_;  // guarded by mutex_ while a job runs
    bool cannot_start_ = false;         // guarded by mutex_
    std::mutex mutex_;
    std::condition_variable job_started_;
    std::condition_variable job_finished_;
    std::function<void()> job_;     // guarded by mutex_
    std::uint64_t jobs_started_ = 0;  // guarded by mutex_
    unsigned running_ = 0;          // workers inside the job, guarded by mutex_
    bool closing_ = false;          // guarded by mutex_
};
