/*
 * Moves bytes through the POSIX standard descriptors, hiding signal interruptions from callers.
 */
#include "driver/standard_streams.h"

#include <cerrno>
#include <unistd.h>

std::ptrdiff_t read_standard_input(char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, capacity);
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool write_standard_output(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may be partial: after 4 of 10 bytes, the next starts at byte 4 with 6 left.
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool close_standard_output() {
    // Not retried on EINTR: Linux has already released the descriptor by then.
    return ::close(STDOUT_FILENO) == 0 || errno == EINTR;
}
