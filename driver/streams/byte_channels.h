// The two byte channels the reader and writer work on. Kept abstract so the
// tests can feed input in arbitrary pieces and catch output in memory.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "driver/streams/input_wait.h"

class InputSource {
public:
    // Reads up to `capacity` bytes into `buffer`. Returns the number read,
    // 0 at end of input, or -1 on error with errno set.
    virtual std::ptrdiff_t read_some(char* buffer, std::size_t capacity) = 0;

    // Whether read_some(buffer, capacity) might wait for input to arrive,
    // rather than return at once with bytes, the end or an error. It may look
    // at waiting bytes through `buffer`. When it cannot tell, it says yes:
    // the program then only writes its answers sooner.
    virtual bool read_may_wait(char* /*buffer*/, std::size_t /*capacity*/) { return true; }

    // Waits until read_some would not wait, and returns ready; or
    // returns stopped as soon as another thread calls stop_waiting(), which
    // lasts: the reader need read no more. A source that cannot wait for
    // both at once returns cannot, and its reader first waits for what it
    // waits on, then reads.
    virtual InputWait wait_for_input() { return InputWait::cannot; }
    virtual void stop_waiting() {}

    // A regular file, whose reads never wait: the bytes further on can be
    // read where they lie, by any thread (read_at), while the reading thread
    // goes on past them (skip), so that no one thread copies every byte.
    virtual bool reads_at_offsets() { return false; }
    // Where in the file the next read_some reads.
    virtual std::uint64_t offset() { return 0; }
    // Reads up to `capacity` bytes from `offset` in the file, leaving where
    // read_some reads unchanged. Returns as read_some does. Any thread.
    virtual std::ptrdiff_t read_at(char* /*buffer*/, std::size_t /*capacity*/, std::uint64_t /*offset*/) {
        errno = ESPIPE;
        return -1;
    }
    // Moves the next read_some `bytes` further on, as if they had been read
    // (by read_at, on another thread). False, nothing changed, when it
    // cannot.
    virtual bool skip(std::uint64_t /*bytes*/) { return false; }

protected:
    ~InputSource() = default;
};

class OutputSink {
public:
    // Writes all `size` bytes and returns `size`; on an error, the bytes the
    // system took before it (all of a block, some, or none), with errno set.
    // A caller that must know where the output stops counts those too.
    virtual std::size_t write_all(const char* data, std::size_t size) = 0;

protected:
    ~OutputSink() = default;
};
