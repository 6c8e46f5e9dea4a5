// A stand-in for starting a pool's threads on a system that gives fewer than
// asked for: the first `allowed` start, then every start fails as
// std::thread's constructor does, with EAGAIN when the system is out of
// threads, or bad_alloc when there is no memory for a thread's start.
#pragma once

#include <cerrno>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "driver/pipeline/worker_pool.h"

enum class ThreadStartFailure { out_of_threads, out_of_memory };

inline WorkerPool::ThreadStarter starting_only(unsigned allowed,
                                               ThreadStartFailure failure = ThreadStartFailure::out_of_threads) {
    return [allowed, failure, started = 0U](std::function<void()> serve) mutable {
        if (started == allowed) {
            if (failure == ThreadStartFailure::out_of_memory) throw std::bad_alloc();
            throw std::system_error(EAGAIN, std::generic_category(), "cannot start a thread");
        }
        ++started;
        return std::thread(std::move(serve));
    };
}
