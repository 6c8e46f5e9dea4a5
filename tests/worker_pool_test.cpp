// A pool on a system that gives fewer threads than asked for, or none: the
// threads that did start run every job, and a job on no thread ends at once,
// rather than the program ending on an exception.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "driver/worker_pool.h"
#include "support/failing_thread_starter.h"

namespace {

struct StartCase {
    unsigned allowed;
    ThreadStartFailure failure;
};

TEST(WorkerPool, ThreadsThatStartedServeEveryJob) {
    const StartCase cases[] = {
        {0, ThreadStartFailure::out_of_threads}, {1, ThreadStartFailure::out_of_threads},
        {2, ThreadStartFailure::out_of_threads}, {3, ThreadStartFailure::out_of_threads},
        {0, ThreadStartFailure::out_of_memory},  {2, ThreadStartFailure::out_of_memory},
    };
    for (const StartCase& c : cases) {
        WorkerPool pool(3, starting_only(c.allowed, c.failure));
        const std::string how = std::to_string(c.allowed) + " of 3 started" +
                                (c.failure == ThreadStartFailure::out_of_memory ? ", out of memory" : "");
        for (int job = 0; job < 3; ++job) {
            std::atomic<unsigned> ran{0};
            EXPECT_EQ(pool.start_job([&ran] { ++ran; }), c.allowed) << how << ", job " << job;
            pool.finish_job();
            EXPECT_EQ(ran.load(), c.allowed) << how << ", job " << job;
        }
    }
}

}  // namespace
