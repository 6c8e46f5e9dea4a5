// Raw access to the process's standard input and output, below any library
// buffering: the reader and writer do their own.
#pragma once

#include <cstddef>

// One read from standard input. Returns the number of bytes read, 0 at end of
// input, or -1 with errno set. Interrupted reads are retried.
std::ptrdiff_t read_standard_input(char* buffer, std::size_t capacity);

// Writes all bytes to standard output. Returns false with errno set on error.
bool write_standard_output(const char* data, std::size_t size);

// Closes standard output so that a deferred error (a full disk behind a
// network file system, say) still surfaces. Returns false with errno set.
bool close_standard_output();
