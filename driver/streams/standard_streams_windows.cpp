// The standard streams of a Windows console program, through the C runtime's
// descriptors 0 and 1 in the text mode they start in. Users pipe the program's
// answers into other Windows programs and files that expect "\r\n", and type or
// paste input with "\r\n" line ends, so the streams are never made binary:
// the runtime turns each "\n" written into "\r\n" and each "\r\n" read into
// "\n". Its text mode also ends input at a Ctrl-Z, as everywhere on Windows.
#include "driver/streams/standard_streams.h"

#include "driver/streams/background_read.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

constexpr int standard_input = 0;
constexpr int standard_output = 1;
constexpr int standard_error = 2;

// _read and _write count in unsigned int and return int.
constexpr std::size_t largest_call = INT_MAX / 2;

// The runtime reports a pipe whose reader went away as EINVAL, keeping the
// system's reason in _doserrno; named as EPIPE it ends the program quietly,
// as a closed pipe does elsewhere.
void name_broken_pipe() {
    switch (_doserrno) {
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED: errno = EPIPE; break;
        default: break;
    }
}

HANDLE input_handle() { return reinterpret_cast<HANDLE>(_get_osfhandle(standard_input)); }
// Asked once, on the first read: while the background read waits in a pipe,
// the system holds every other call on the pipe (this one, a peek) until
// that read returns.
DWORD input_type() {
    static const DWORD type = GetFileType(input_handle());
    return type;
}

// The latest reads that gave bytes: where in the file each began (-1 where
// the input cannot seek) and how many bytes the reads before it gave. Asked
// of the system, not the runtime: the runtime's own seek would forget a
// Ctrl-Z seen. More than the last one, since the reader looks ahead past the
// last byte it uses: the chunks in flight on other threads, a read each from
// a file, and the rest of a token to show in a message.
struct ReadStart {
    LONGLONG file_position = -1;
    std::uint64_t given_before = 0;
};
constexpr std::size_t KEPT_READS = 128;
ReadStart recent_reads[KEPT_READS];
std::size_t reads_that_gave = 0;  // all of them, of which the latest KEPT_READS are kept
std::uint64_t given = 0;

// The latest read that began at or before `consumed` bytes given; nullptr if
// it is no longer kept.
const ReadStart* read_holding(std::uint64_t consumed) {
    for (std::size_t back = 1; back <= KEPT_READS && back <= reads_that_gave; ++back) {
        const ReadStart& read = recent_reads[(reads_that_gave - back) % KEPT_READS];
        if (read.given_before <= consumed) return &read;
    }
    return nullptr;
}

LONGLONG input_position() {
    LARGE_INTEGER position{};
    if (input_type() != FILE_TYPE_DISK ||
        !SetFilePointerEx(input_handle(), LARGE_INTEGER{}, &position, FILE_CURRENT)) {
        return -1;
    }
    return position.QuadPart;
}

// A console or a pipe cannot be waited on together with another thread's
// signal: a read that may wait is made on a thread of its own, through the
// runtime as every read, and the reading thread waits for it or for the stop.
// A stop ends that read where the system can (CancelSynchronousIo), leaving
// the bytes not needed in the pipe for the next reader of it.
class RuntimeInput final : public BlockingInput {
public:
    std::ptrdiff_t read(char* buffer, std::size_t capacity) override {
        const auto wanted = static_cast<unsigned>(capacity < largest_call ? capacity : largest_call);
        _doserrno = 0;  // left alone by failures the runtime finds by itself
        return _read(standard_input, buffer, wanted);
    }
    bool read_was_cancelled() override { return _doserrno == ERROR_OPERATION_ABORTED; }
    void on_background_thread() override {
        // GetCurrentThread() names whichever thread asks: the background
        // thread's own handle is needed to cancel its read from another.
        if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread_, 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
            thread_ = nullptr;
        }
    }
    bool cancel() override {
        if (thread_ == nullptr) return true;
        return CancelSynchronousIo(thread_) || GetLastError() != ERROR_NOT_FOUND;
    }

private:
    HANDLE thread_ = nullptr;
};

// Of a chunk's size: the reads after a wait are as large as those before.
constexpr std::size_t BACKGROUND_READ_BYTES = std::size_t{1} << 17;

// Kept to the end, never destroyed: its read may wait for input that never
// comes, and the program ends without it.
RuntimeInput& runtime_input = *new RuntimeInput;
BackgroundRead& background_read = *new BackgroundRead(runtime_input, BACKGROUND_READ_BYTES);

void count_read(LONGLONG start, std::ptrdiff_t got) {
    if (got <= 0) return;
    recent_reads[reads_that_gave++ % KEPT_READS] = {start, given};
    given += static_cast<std::uint64_t>(got);
}

}  // namespace

std::ptrdiff_t read_standard_input(char* buffer, std::size_t capacity) {
    std::ptrdiff_t got = 0;
    // A wait's read is of a console or a pipe, where no position is kept.
    if (background_read.take(buffer, capacity, got)) {
        count_read(-1, got);
        return got;
    }
    const LONGLONG start = input_position();
    got = runtime_input.read(buffer, capacity);
    count_read(start, got);
    return got;
}

bool standard_input_may_wait(char* buffer, std::size_t capacity) {
    switch (background_read.state()) {
        case BackgroundRead::State::held: return false;
        case BackgroundRead::State::reading: return true;
        case BackgroundRead::State::idle: break;
    }
    switch (input_type()) {
        case FILE_TYPE_DISK: return false;
        case FILE_TYPE_PIPE: {
            DWORD waiting = 0;
            if (!PeekNamedPipe(input_handle(), nullptr, 0, nullptr, &waiting, nullptr)) {
                // A writer that went away leaves the end to read at once.
                return GetLastError() != ERROR_BROKEN_PIPE;
            }
            if (waiting == 0) return true;
            if (waiting > capacity) return false;
            // Given a "\r" last, the runtime reads one byte more to see
            // whether a "\n" follows, and that read waits for the writer.
            DWORD seen = 0;
            if (!PeekNamedPipe(input_handle(), buffer, waiting, &seen, nullptr, nullptr) || seen == 0) return true;
            return buffer[seen - 1] == '\r';
        }
        default: return true;  // a console, where input comes as it is typed
    }
}

InputWait wait_for_standard_input() {
    // A file's read never waits; its position is kept for each read.
    if (input_type() == FILE_TYPE_DISK) return InputWait::ready;
    return background_read.wait();
}

void stop_waiting_for_standard_input() { background_read.stop(); }

void return_unread_input(std::uint64_t consumed) {
    const ReadStart* const read = read_holding(consumed);
    if (read == nullptr || read->file_position < 0) return;
    // The runtime gave the reader "\n" for each "\r\n" of the file and
    // stopped at a Ctrl-Z (leaving the file further on), so the bytes
    // consumed do not count the file's. The file's own bytes from where that
    // read began, walked with the same translation, say where the consumed
    // ones end: at most two file bytes for each byte given.
    // Walked a piece at a time, in memory of its own: this is how the
    // program leaves after running out of memory too.
    const LONGLONG read_start = read->file_position;
    const std::uint64_t kept = consumed - read->given_before;
    LARGE_INTEGER position{};
    position.QuadPart = read_start;
    if (!SetFilePointerEx(input_handle(), position, nullptr, FILE_BEGIN)) return;
    static char piece[4096];
    DWORD have = 0;
    DWORD next = 0;
    const auto byte_ready = [&] {
        if (next == have) {
            next = 0;
            if (!ReadFile(input_handle(), piece, sizeof piece, &have, nullptr)) have = 0;
        }
        return next < have;
    };
    LONGLONG at = 0;
    for (std::uint64_t walked = 0; walked < kept; ++walked) {
        if (!byte_ready()) return;  // the file changed under us: leave it be
        const bool carriage_return = piece[next++] == '\r';
        ++at;
        if (carriage_return && byte_ready() && piece[next] == '\n') {
            ++next;
            ++at;
        }
    }
    position.QuadPart = read_start + at;
    SetFilePointerEx(input_handle(), position, nullptr, FILE_BEGIN);
}

namespace {

// The bytes of `data` that calls before a failed one took are out, and
// counted.
std::size_t write_all(int descriptor, const char* data, std::size_t size) {
    std::size_t taken = 0;
    while (taken < size) {
        const std::size_t left = size - taken;
        const auto wanted = static_cast<unsigned>(left < largest_call ? left : largest_call);
        _doserrno = 0;  // left alone by failures the runtime finds by itself
        // Counts the bytes of `data` consumed, not the "\r" added to them.
        const int put = _write(descriptor, data + taken, wanted);
        if (put <= 0) {
            // A runtime that wrote nothing yet gave no reason must not loop forever.
            if (put == 0) errno = EIO;
            name_broken_pipe();
            return taken;
        }
        taken += static_cast<std::size_t>(put);
    }
    return taken;
}

}  // namespace

std::size_t write_standard_output(const char* data, std::size_t size) { return write_all(standard_output, data, size); }

std::size_t write_standard_error(const char* data, std::size_t size) { return write_all(standard_error, data, size); }

namespace {

HANDLE error_handle() { return reinterpret_cast<HANDLE>(_get_osfhandle(standard_error)); }

}  // namespace

bool standard_error_is_terminal() {
    if (!_isatty(standard_error)) return false;
    // A console takes "ESC [ K" only with its terminal sequences on (Windows
    // 10 and later); an older one gets complete lines instead.
    const HANDLE console = error_handle();
    DWORD mode = 0;
    return GetConsoleMode(console, &mode) &&
           ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
            SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING));
}

unsigned standard_error_terminal_width() {
    CONSOLE_SCREEN_BUFFER_INFO console{};
    if (!GetConsoleScreenBufferInfo(error_handle(), &console)) return 0;
    // The window's, not the buffer's: the buffer may be wider than what shows.
    return static_cast<unsigned>(console.srWindow.Right - console.srWindow.Left + 1);
}

bool standard_input_file_extent(std::uint64_t& position, std::uint64_t& size) {
    // The system's position, not the runtime's, which is the bytes given
    // after "\r\n" became "\n": the share read is of the file's own bytes.
    const LONGLONG at = input_position();
    LARGE_INTEGER length{};
    if (at < 0 || !GetFileSizeEx(input_handle(), &length)) return false;
    position = static_cast<std::uint64_t>(at);
    size = static_cast<std::uint64_t>(length.QuadPart);
    return true;
}

bool close_standard_output() { return _close(standard_output) == 0; }

// Text mode turns "\r\n" into "\n" and stops at Ctrl-Z as it reads in
// order: the bytes at an offset are not what a read there would give, so on
// Windows the reading thread reads every byte.
bool standard_input_reads_at_offsets() { return false; }

std::int64_t standard_input_offset() { return -1; }

std::ptrdiff_t read_standard_input_at(char* /*buffer*/, std::size_t /*capacity*/, std::uint64_t /*offset*/) {
    errno = ESPIPE;
    return -1;
}

bool skip_standard_input(std::uint64_t /*bytes*/) { return false; }
