// The two byte channels the reader and writer work on. Kept abstract so the
// tests can feed input in arbitrary pieces and catch output in memory.
#pragma once

#include <cstddef>

class InputSource {
public:
    // Reads up to `capacity` bytes into `buffer`. Returns the number read,
    // 0 at end of input, or -1 on error with errno set.
    virtual std::ptrdiff_t read_some(char* buffer, std::size_t capacity) = 0;

protected:
    ~InputSource() = default;
};

class OutputSink {
public:
    // Writes all `size` bytes. Returns false on error with errno set.
    virtual bool write_all(const char* data, std::size_t size) = 0;

protected:
    ~OutputSink() = default;
};
