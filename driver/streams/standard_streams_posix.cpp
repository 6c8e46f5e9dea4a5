#include "driver/streams/standard_streams.h"

#include <atomic>
#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::uint64_t bytes_read = 0;
// Bytes gone past (skip_standard_input) that the descriptor's position does
// not show yet: it is moved once, before the next read in order or when the
// unread bytes are given back, rather than by a seek per chunk. Atomic: the
// progress meter asks where the file stands from whichever thread writes.
std::atomic<std::uint64_t> skipped_unsought{0};

// Moves the descriptor's position past the bytes skipped. False, with errno
// set, when it cannot.
bool seek_past_skipped() {
    const std::uint64_t skipped = skipped_unsought.exchange(0);
    if (skipped == 0) return true;
    return ::lseek(STDIN_FILENO, static_cast<off_t>(skipped), SEEK_CUR) >= 0;
}

// A descriptor may come non-blocking from whoever started the program (a
// pipe shared with another program that wants it so); its flag is theirs to
// keep. "Not now" is then no error: wait for the descriptor as a blocking
// one would have, and try again.
bool waited_until_ready(int descriptor, short events) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd ready{descriptor, events, 0};
    while (::poll(&ready, 1, -1) < 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// A pipe holds 64 KiB by default on Linux: a reader that takes each chunk
// of input faster than its writer fills one finds the pipe empty after
// every read, waits, and hands on many small chunks. A larger pipe, if the
// system allows one, lets the writer get ahead. Done once, before the first
// read; where it fails, or on a file or terminal, nothing changes.
void widen_input_pipe() {
#ifdef F_SETPIPE_SZ
    static_cast<void>(::fcntl(STDIN_FILENO, F_SETPIPE_SZ, 1 << 20));
#endif
}

}  // namespace

std::ptrdiff_t read_standard_input(char* buffer, std::size_t capacity) {
    static const bool widened = (widen_input_pipe(), true);
    static_cast<void>(widened);
    if (!seek_past_skipped()) return -1;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, capacity);
        if (got > 0) bytes_read += static_cast<std::uint64_t>(got);
        if (got >= 0) return got;
        if (errno != EINTR && !waited_until_ready(STDIN_FILENO, POLLIN)) return got;
    }
}

bool standard_input_reads_at_offsets() {
    struct stat file{};
    return ::fstat(STDIN_FILENO, &file) == 0 && S_ISREG(file.st_mode) && ::lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0;
}

std::int64_t standard_input_offset() {
    const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    return at < 0 ? -1 : static_cast<std::int64_t>(at) + static_cast<std::int64_t>(skipped_unsought.load());
}

std::ptrdiff_t read_standard_input_at(char* buffer, std::size_t capacity, std::uint64_t offset) {
    // Where off_t is 32 bits, a read past its range fails as a read in order
    // would there.
    constexpr auto OFFSET_MAX = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (offset > OFFSET_MAX || capacity > OFFSET_MAX - offset) {
        errno = EOVERFLOW;
        return -1;
    }
    for (;;) {
        const ssize_t got = ::pread(STDIN_FILENO, buffer, capacity, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool skip_standard_input(std::uint64_t bytes) {
    // Kept within a seek's reach; the file's own end is no limit, as a seek
    // past it is none either.
    const std::uint64_t skipped = skipped_unsought.load();
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - skipped) return false;
    skipped_unsought.store(skipped + bytes);
    bytes_read += bytes;
    return true;
}

bool standard_input_may_wait(char* /*buffer*/, std::size_t /*capacity*/) {
    // Any event will do: bytes, the end, or an error for the read to report.
    // A file always has one; a closed descriptor reports itself.
    pollfd input{STDIN_FILENO, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&input, 1, 0);
        if (ready >= 0) return ready == 0;
        if (errno != EINTR) return true;
    }
}

namespace {

// A pipe to this process itself: stopping writes a byte to it, which ends a
// poll that waits on it beside standard input. Made when first wanted, by
// the reading thread; a byte left in it keeps every later wait stopped.
struct WakePipe {
    int read_end = -1;
    int write_end = -1;
};
std::atomic<bool> stop_requested{false};
WakePipe wake_pipe;
std::atomic<int> wake_write_end{-1};

}  // namespace

InputWait wait_for_standard_input() {
    if (wake_pipe.read_end < 0) {
        int ends[2];
        if (::pipe(ends) != 0) return InputWait::cannot;
        for (const int end : ends) static_cast<void>(::fcntl(end, F_SETFD, FD_CLOEXEC));
        wake_pipe = {ends[0], ends[1]};
        wake_write_end.store(ends[1]);
    }
    // A stop asked for before the pipe existed wrote nothing to it.
    if (stop_requested.load()) return InputWait::stopped;
    pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe.read_end, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(waits, 2, -1);
        if (ready > 0) break;
        if (ready < 0 && errno != EINTR) return InputWait::cannot;
    }
    return waits[1].revents != 0 ? InputWait::stopped : InputWait::ready;
}

void stop_waiting_for_standard_input() {
    stop_requested.store(true);
    const int write_end = wake_write_end.load();
    if (write_end >= 0) {
        const char byte = 1;
        static_cast<void>(::write(write_end, &byte, 1));
    }
}

void return_unread_input(std::uint64_t consumed) {
    const auto skipped = static_cast<off_t>(skipped_unsought.exchange(0));
    // A step back from where reading stopped, as the C library takes it:
    // the unread bytes are at most the chunks in flight, which even a 32-bit
    // off_t holds wherever in a large file they are, and the bytes skipped
    // since the last read in order are kept within it (skip_standard_input).
    const auto unread = consumed >= bytes_read ? off_t{0} : static_cast<off_t>(bytes_read - consumed);
    if (skipped != unread) static_cast<void>(::lseek(STDIN_FILENO, skipped - unread, SEEK_CUR));
}

namespace {

// A write that takes part of the bytes (the file grew to its size limit, the
// disk filled, the reader went away) is followed by one that fails: the
// bytes the first took are out all the same, and counted.
std::size_t write_all(int descriptor, const char* data, std::size_t size) {
    std::size_t taken = 0;
    while (taken < size) {
        const ssize_t put = ::write(descriptor, data + taken, size - taken);
        if (put < 0) {
            if (errno == EINTR || waited_until_ready(descriptor, POLLOUT)) continue;
            return taken;
        }
        taken += static_cast<std::size_t>(put);
    }
    return taken;
}

}  // namespace

std::size_t write_standard_output(const char* data, std::size_t size) { return write_all(STDOUT_FILENO, data, size); }

std::size_t write_standard_error(const char* data, std::size_t size) { return write_all(STDERR_FILENO, data, size); }

bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

unsigned standard_error_terminal_width() {
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool standard_input_file_extent(std::uint64_t& position, std::uint64_t& size) {
    struct stat file{};
    if (::fstat(STDIN_FILENO, &file) != 0 || !S_ISREG(file.st_mode)) return false;
    const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (at < 0) return false;
    position = static_cast<std::uint64_t>(at) + skipped_unsought.load();
    size = static_cast<std::uint64_t>(file.st_size);
    return true;
}

bool close_standard_output() {
    return ::close(STDOUT_FILENO) == 0 || errno == EINTR;
}
