// The standard streams of a Windows console program, through the C runtime's
// descriptors 0 and 1 in the text mode they start in. Users pipe the program's
// answers into other Windows programs and files that expect "\r\n", and type or
// paste input with "\r\n" line ends, so the streams are never made binary:
// the runtime turns each "\n" written into "\r\n" and each "\r\n" read into
// "\n". Its text mode also ends input at a Ctrl-Z, as everywhere on Windows.
#include "driver/standard_streams.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <io.h>
#include <winerror.h>

namespace {

constexpr int standard_input = 0;
constexpr int standard_output = 1;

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

}  // namespace

std::ptrdiff_t read_standard_input(char* buffer, std::size_t capacity) {
    const auto wanted = static_cast<unsigned>(capacity < largest_call ? capacity : largest_call);
    return _read(standard_input, buffer, wanted);
}

bool write_standard_output(const char* data, std::size_t size) {
    while (size > 0) {
        const auto wanted = static_cast<unsigned>(size < largest_call ? size : largest_call);
        _doserrno = 0;  // left alone by failures the runtime finds by itself
        // Counts the bytes of `data` consumed, not the "\r" added to them.
        const int put = _write(standard_output, data, wanted);
        if (put <= 0) {
            // A runtime that wrote nothing yet gave no reason must not loop forever.
            if (put == 0) errno = EIO;
            name_broken_pipe();
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool close_standard_output() { return _close(standard_output) == 0; }
