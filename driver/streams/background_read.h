// A read that may wait, done on a thread of its own, so that the thread
// that wants its bytes can wait for them and for another thread's stop at
// once: where the system cannot wait on a console or a pipe together with
// anything else (Windows), the reading thread waits here instead of first
// waiting for every answer to be written.
//
// The reads run one at a time, each only when wait() asks for one and none
// is held, so the input sees the very reads one thread would make, in order;
// only their sizes differ. Each read's bytes are handed on, in order, by
// take() to the reads that follow, before any read of the input's own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "driver/streams/input_wait.h"

// The input a BackgroundRead reads.
class BlockingInput {
public:
    // One read, which may wait: the bytes read, 0 at the end, or -1 with
    // errno set. Called on the background thread.
    virtual std::ptrdiff_t read(char* buffer, std::size_t capacity) = 0;
    // After read() returned -1: whether cancel() ended it, which leaves the
    // input as if it had not been made, rather than the input failing.
    virtual bool read_was_cancelled() { return false; }
    // Called on the background thread before its first read, with the lock
    // cancel() is called under held.
    virtual void on_background_thread() {}
    // Ends the read the background thread is waiting in, leaving the bytes
    // it has not taken for whoever reads the input next. Returns false when
    // it found none to end, the thread being about to make or just ending
    // one, so that it is worth trying again; true when it ended one or
    // cannot end any. Called under the lock on_background_thread() was,
    // so it must not wait.
    virtual bool cancel() { return true; }

protected:
    ~BlockingInput() = default;
};

class BackgroundRead {
public:
    // Reads of up to `capacity` bytes each. No thread starts yet.
    BackgroundRead(BlockingInput& input, std::size_t capacity) : input_(input), capacity_(capacity) {}
    // Waits for the read under way, if any, to return: destroy it only once
    // that read can return. A program whose input may never come keeps its
    // BackgroundRead to the end instead.
    ~BackgroundRead();
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;

    // Has the background thread read unless a read's result is held, and
    // waits until one is: returns ready. Returns stopped as soon as stop()
    // is called, then and every time after; the read under way, if any, is
    // cancelled where the input can be, and its result is left unused.
    // Returns cannot when no thread could be started.
    InputWait wait();
    // Ends a wait() under way, and every later one. Any thread may call it.
    void stop();

    enum class State { idle, reading, held };
    // idle: nothing held, the next read is the input's own; reading: a read
    // is under way; held: a read's result is waiting to be taken, so the
    // next read will not wait.
    State state();

    // Hands on the result held, after waiting for a read under way to
    // return: up to `capacity` of its bytes (the rest stay for the next
    // take), or its end or error (errno set), once. Returns false, with
    // nothing done, when no result is held: the caller reads the input
    // itself.
    bool take(char* buffer, std::size_t capacity, std::ptrdiff_t& got);

private:
    // Starts the background thread if it is not running. Returns false
    // when it cannot be started.
    bool start(std::unique_lock<std::mutex>& lock);
    void read_when_asked();

    BlockingInput& input_;
    const std::size_t capacity_;

    std::mutex mutex_;
    std::condition_variable read_asked_;  // the background thread waits on it
    std::condition_variable changed_;     // the state, or stopped_
    State state_ = State::idle;
    bool stopped_ = false;
    bool closing_ = false;
    bool cannot_start_ = false;
    std::unique_ptr<char[]> bytes_;  // written by the background thread while reading
    std::ptrdiff_t result_ = 0;      // of the read held
    int error_ = 0;                  // errno of the read held, if it failed
    std::size_t taken_ = 0;          // of its bytes, by take()
    std::thread thread_;
};
