// Raw access to the process's standard input and output, below any library
// buffering: the reader and writer do their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/streams/input_wait.h"

// One read from standard input. Returns the number of bytes read, 0 at end of
// input, or -1 with errno set. Interrupted reads are retried.
std::ptrdiff_t read_standard_input(char* buffer, std::size_t capacity);

// Whether standard input is a regular file whose bytes can be read at any
// offset (read_standard_input_at), alongside the reads in order.
bool standard_input_reads_at_offsets();
// Where in the file the next read_standard_input reads; -1 when unknown.
std::int64_t standard_input_offset();
// One read of up to `capacity` bytes at `offset` in the file, from any
// thread, leaving where read_standard_input reads unchanged. Returns as
// read_standard_input does.
std::ptrdiff_t read_standard_input_at(char* buffer, std::size_t capacity, std::uint64_t offset);
// Moves where read_standard_input reads `bytes` further on, those bytes
// counted as read (return_unread_input). False, nothing changed, when the
// file cannot seek there.
bool skip_standard_input(std::uint64_t bytes);

// Whether read_standard_input(buffer, capacity) might wait for input to
// arrive: false for a file, or a pipe or terminal with input ready or at its
// end. It may look at waiting bytes through `buffer`. True when unsure.
bool standard_input_may_wait(char* buffer, std::size_t capacity);

// Waits until standard input has bytes, its end or an error for a read, and
// returns ready; or returns stopped as soon as another thread calls
// stop_waiting_for_standard_input(), then and every time after. Returns
// cannot where the system cannot wait for both.
InputWait wait_for_standard_input();
void stop_waiting_for_standard_input();

// Writes all bytes to standard output and returns `size`; on an error, the
// bytes the system took before it, with errno set.
std::size_t write_standard_output(const char* data, std::size_t size);

// Closes standard output so that a deferred error (a full disk behind a
// network file system, say) still surfaces. Returns false with errno set.
bool close_standard_output();

// Moves standard input back to just after the first `consumed` bytes this
// program was given, where the input can seek (a file), so that the next
// reader of it, such as a later command of the same script, gets the rest:
// the position a C program reading with scanf leaves at exit. A pipe or a
// terminal cannot take bytes back; there, and if the seek fails, nothing
// changes, and nothing is reported: the answers are right either way.
void return_unread_input(std::uint64_t consumed);

// Whether standard error is a terminal that takes "\r" and "ESC [ K", where
// --progress updates its line in place.
bool standard_error_is_terminal();
// The width in columns of the terminal standard error is, now; 0 when it is
// none or does not say.
unsigned standard_error_terminal_width();

// Writes all bytes to standard error, and returns as write_standard_output.
std::size_t write_standard_error(const char* data, std::size_t size);

// Where standard input stands in the regular file it is, and the file's
// size. Returns false, changing nothing, when it is not a regular file.
bool standard_input_file_extent(std::uint64_t& position, std::uint64_t& size);
