// cofactor-count: reads a case count and that many signed 64-bit integers
// from standard input and writes one answer per case to standard output.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/answer_writer.h"
#include "driver/batch.h"
#include "driver/case_reader.h"
#include "driver/standard_streams.h"

namespace {

[[noreturn]] void exit_on_error(const char* what, int error) {
    // A reader that went away (as in `cofactor-count < big | head -1`) is
    // the normal end of a filter, not something to complain about.
    if (error != EPIPE) std::fprintf(stderr, "cofactor-count: %s error: %s\n", what, std::strerror(error));
    std::exit(EXIT_FAILURE);
}

class StandardOutput final : public OutputSink {
public:
    bool write_all(const char* data, std::size_t size) override { return write_standard_output(data, size); }
};

class StandardInput final : public InputSource {
public:
    explicit StandardInput(AnswerWriter& pending) : pending_(pending) {}

    std::ptrdiff_t read_some(char* buffer, std::size_t capacity) override {
        // Every answer so far goes out before a read that may block, so a
        // person typing, or a program driving us through pipes, sees it
        // before having to send the next value.
        if (!pending_.flush()) exit_on_error("write", pending_.error());
        return read_standard_input(buffer, capacity);
    }

private:
    AnswerWriter& pending_;
};

StandardOutput standard_output;
AnswerWriter writer{standard_output};
StandardInput standard_input{writer};
CaseReader reader{standard_input};

}  // namespace

int main() {
    const BatchOutcome outcome = run_batch(reader, writer);
    if (!writer.flush()) exit_on_error("write", writer.error());
    // A failed write has already stopped us at the flush above.
    if (outcome == BatchOutcome::read_failed) exit_on_error("read", reader.error());
    // A closed standard output is only an error if something was meant for it.
    if (!close_standard_output() && (errno != EBADF || writer.has_written())) {
        exit_on_error("write", errno);
    }
    return EXIT_SUCCESS;
}
