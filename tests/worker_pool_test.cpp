// A pool on a system that gives fewer threads than asked for, or none: the
// threads that did start, the first with the first job and the others as
// they are asked for, run every job, and a job on no thread ends at once,
// rather than the program ending on an exception.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "driver/pipeline/worker_pool.h"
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
            // Started as the work calls for them: one with the first job.
            unsigned started = pool.start_job([&ran] { ++ran; });
            EXPECT_EQ(started, job == 0 ? std::min(c.allowed, 1U) : c.allowed) << how << ", job " << job;
            while (pool.add_worker()) ++started;
            EXPECT_EQ(started, c.allowed) << how << ", job " << job;
            pool.finish_job();
            EXPECT_EQ(ran.load(), c.allowed) << how << ", job " << job;
        }
    }
}

}  // namespace
