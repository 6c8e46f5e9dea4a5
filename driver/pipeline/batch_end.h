// How the batch ends before its input does, and whom that wakes: once the
// output wants no more (the count reached, a word, a failed write) or memory
// ran out, no chunk more is filled, answered or written, and the workers
// waiting for work, the threads waiting for a chunk to be written and the
// reading thread waiting for input are woken to see it. The flags are
// guarded by the batch's lock, which the pipeline owns with its two waits.
#pragma once

#include <condition_variable>
#include <mutex>

#include "driver/streams/byte_channels.h"

class BatchEnd {
public:
    BatchEnd(std::mutex& batch_mutex, std::condition_variable& work_waiting, std::condition_variable& chunk_written,
             InputSource& input)
        : mutex_(batch_mutex), work_waiting_(work_waiting), chunk_written_(chunk_written), input_(input) {}
    BatchEnd(const BatchEnd&) = delete;
    BatchEnd& operator=(const BatchEnd&) = delete;

    // Any thread, with the batch's lock held: whether no chunk more is
    // wanted, and whether that is because memory ran out.
    bool ended() const { return ended_; }
    bool out_of_memory() const { return out_of_memory_; }

    // Any thread, with the batch's lock held (`lock`): the output wants no
    // more, or memory for a chunk's bytes or answers ran out on this thread.
    void end(std::unique_lock<std::mutex>& lock);
    void end_out_of_memory(std::unique_lock<std::mutex>& lock);
    // The same from a worker claiming ranges, which holds no lock: these
    // take the batch's.
    void end();
    void end_out_of_memory();

    // The reading thread, whatever ended the batch, before the workers are
    // waited for: no chunk more is wanted, and the workers waiting for one
    // are told. Takes the batch's lock.
    void stop_work();

private:
    std::mutex& mutex_;
    std::condition_variable& work_waiting_;
    std::condition_variable& chunk_written_;
    InputSource& input_;
    bool ended_ = false;          // guarded by mutex_
    bool out_of_memory_ = false;  // guarded by mutex_
};
