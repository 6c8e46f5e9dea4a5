// cofactor-count: reads a case count and that many signed 64-bit integers
// (or, with --no-count, values only) from standard input and writes one
// answer per value to standard output.

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "driver/writing/answer_writer.h"
#include "driver/command_line/available_cpus.h"
#include "driver/pipeline/batch.h"
#include "driver/command_line/command_line.h"
#include "driver/progress/progress_meter.h"
#include "driver/streams/standard_streams.h"
#include "driver/reading/token_display.h"
#include "driver/pipeline/worker_pool.h"
#include <cofactor-count/rule_kernels.h>

#if defined(__GLIBC__)
#include <pthread.h>
#endif

namespace {

// Distinct from a failed read or write, so a script can tell its own
// mistake from the data's.
constexpr int EXIT_USAGE = 2;

int report_failure(const char* what, int error) {
    // A reader that went away (as in `cofactor-count < big | head -1`) is
    // the normal end of a filter, not something to complain about.
    if (error != EPIPE) std::fprintf(stderr, "cofactor-count: %s error: %s\n", what, std::strerror(error));
    return EXIT_FAILURE;
}

int report_usage_error(const std::string& what) {
    std::fprintf(stderr, "cofactor-count: %s\nTry 'cofactor-count --help'.\n", what.c_str());
    return EXIT_USAGE;
}

// Closing surfaces a write error deferred until then (a full disk behind a
// network file system, say). A closed standard output is only an error if
// something was meant for it.
int close_output(bool something_written) {
    if (!close_standard_output() && (errno != EBADF || something_written)) return report_failure("write", errno);
    return EXIT_SUCCESS;
}

int print_text(const std::string& text) {
    if (write_standard_output(text.data(), text.size()) != text.size()) return report_failure("write", errno);
    return close_output(true);
}

std::string version_text() {
    return "cofactor-count " COFACTOR_VERSION "\nrule kernel: " + std::string(cofactor_count::rule_kernel_in_use().name) + "\n";
}

// Both streams tell the progress meter, when there is one, of each block:
// the reading thread of each read, and whichever thread writes of each
// write, one at a time.
std::mutex progress_mutex;

class StandardOutput final : public OutputSink {
public:
    std::size_t write_all(const char* data, std::size_t size) override {
        const std::size_t taken = write_standard_output(data, size);
        if (taken == size && progress != nullptr) {
            const std::lock_guard lock(progress_mutex);
            progress->written(data, size);
        }
        return taken;
    }
    ProgressMeter* progress = nullptr;
};

class StandardInput final : public InputSource {
public:
    std::ptrdiff_t read_some(char* buffer, std::size_t capacity) override {
        const std::ptrdiff_t got = read_standard_input(buffer, capacity);
        tell_progress(got);
        return got;
    }
    bool read_may_wait(char* buffer, std::size_t capacity) override {
        return standard_input_may_wait(buffer, capacity);
    }
    InputWait wait_for_input() override { return wait_for_standard_input(); }
    void stop_waiting() override { stop_waiting_for_standard_input(); }
    bool reads_at_offsets() override { return standard_input_reads_at_offsets(); }
    std::uint64_t offset() override { return static_cast<std::uint64_t>(standard_input_offset()); }
    std::ptrdiff_t read_at(char* buffer, std::size_t capacity, std::uint64_t offset) override {
        return read_standard_input_at(buffer, capacity, offset);
    }
    // The bytes a worker will read where they lie count as read once the
    // reading thread goes past them, as the bytes it reads itself do.
    bool skip(std::uint64_t bytes) override {
        const bool skipped = skip_standard_input(bytes);
        if (skipped) tell_progress(static_cast<std::ptrdiff_t>(bytes));
        return skipped;
    }
    ProgressMeter* progress = nullptr;

private:
    void tell_progress(std::ptrdiff_t got) {
        if (got > 0 && progress != nullptr) {
            const std::lock_guard lock(progress_mutex);
            progress->read(static_cast<std::size_t>(got));
        }
    }
};

class StandardError final : public OutputSink {
public:
    std::size_t write_all(const char* data, std::size_t size) override { return write_standard_error(data, size); }
};

StandardOutput standard_output;
AnswerWriter writer{standard_output};
StandardInput standard_input;
StandardError standard_error;

ProgressSurroundings progress_surroundings() {
    return ProgressSurroundings{
        .display = standard_error,
        .terminal = standard_error_is_terminal(),
        .terminal_width = standard_error_terminal_width,
        .seconds_now =
            [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); },
        .input_extent = []() -> std::optional<InputFileExtent> {
            InputFileExtent extent;
            if (!standard_input_file_extent(extent.position, extent.size)) return std::nullopt;
            return extent;
        },
    };
}

// A worker needs little stack: the program answers every value family with
// 128 KiB stacks. glibc gives a thread the stack limit's 8 MiB and keeps only
// 40 MiB of ended threads' stacks, unmapping the rest on the thread that joins
// them: with 32 workers that was 28 munmaps, each a TLB flush on every CPU,
// on the main thread at the end. 1 MiB stacks of 40 workers stay kept.
void use_small_worker_stacks() {
#if defined(__GLIBC__)
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    if (pthread_attr_setstacksize(&attributes, std::size_t{1} << 20) == 0) {
        static_cast<void>(pthread_setattr_default_np(&attributes));
    }
    pthread_attr_destroy(&attributes);
#endif
}

unsigned threads_to_use(const RunSettings& settings) {
    if (settings.threads != 0) return settings.threads;
    return default_thread_count();
}

// The input's own fault, reported once the answers before it are out: where
// it is, so the user can find it in a file of millions of lines, and how it
// begins, cut short and escaped, since it may be anything.
int report_not_a_number(const BatchRun& run) {
    // std::to_string, not a printf length modifier the Windows C runtime may not know.
    const std::string line = std::to_string(run.token_line);
    const std::string token = shown_token(run.token);
    if (const int status = close_output(writer.has_written()); status != EXIT_SUCCESS) return status;
    std::fprintf(stderr, "cofactor-count: not a number at line %s: %s\n", line.c_str(), token.c_str());
    return EXIT_FAILURE;
}

int report_out_of_memory() {
    std::fputs("cofactor-count: out of memory\n", stderr);
    return EXIT_FAILURE;
}

// Gives the input not used back on the way out of a run, however it leaves
// (return_unread_input): with none used yet, nothing moves.
struct UnusedInputGiver {
    UnusedInputGiver() = default;
    UnusedInputGiver(const UnusedInputGiver&) = delete;
    UnusedInputGiver& operator=(const UnusedInputGiver&) = delete;
    ~UnusedInputGiver() { return_unread_input(consumed); }
    std::uint64_t consumed = 0;
};

int run_filter(const RunSettings& settings) {
    UnusedInputGiver unused_input;
    std::optional<ProgressMeter> progress;
    if (settings.progress) progress.emplace(progress_surroundings());
    standard_input.progress = standard_output.progress = progress ? &*progress : nullptr;
    use_small_worker_stacks();
    // The workers, if any, are stopped and joined on return, whatever the
    // outcome.
    WorkerPool workers(workers_for_threads(threads_to_use(settings)));
    const BatchRun run = run_batch(standard_input, writer, workers, settings.input_form);
    unused_input.consumed = run.consumed;
    const BatchOutcome outcome = run.outcome;
    if (outcome == BatchOutcome::out_of_memory) {
        // The answers handed on are out (or their write failed); the
        // message comes after them.
        standard_input.progress = standard_output.progress = nullptr;
        return report_out_of_memory();
    }
    int status = EXIT_SUCCESS;
    const bool flushed = writer.flush();
    // The last progress line, with every answer counted, comes before any
    // message, which so stays the last line a user sees.
    if (progress) progress->finish();
    // A write that failed, before a read or during the batch, stops the
    // reading too; it is the failure to report.
    if (!flushed) {
        status = report_failure("write", writer.error());
    } else if (outcome == BatchOutcome::read_failed) {
        status = report_failure("read", run.read_error);
    } else if (outcome == BatchOutcome::not_a_number) {
        status = report_not_a_number(run);
    } else {
        status = close_output(writer.has_written());
    }
    standard_input.progress = standard_output.progress = nullptr;
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    const CommandLine command = parse_command_line(argc, argv);
    // Before any count, and so before any worker starts. The command line
    // took only a kernel this CPU runs, and refused any other, so this
    // cannot fail.
    if (command.settings.kernel != nullptr) static_cast<void>(cofactor_count::use_rule_kernel(*command.settings.kernel));
    switch (command.action) {
        case CommandAction::show_help: return print_text(usage_text());
        case CommandAction::show_version: return print_text(version_text());
        case CommandAction::usage_error: return report_usage_error(command.error);
        case CommandAction::run: break;
    }
    try {
        return run_filter(command.settings);
    } catch (const std::bad_alloc&) {
        // Memory ran out outside the batch, which ends out of memory by
        // itself: starting, or reporting how it ended. The workers were
        // stopped and joined, and the input not used given back, on the way
        // out; the answers already in the writer go out before the message.
        standard_input.progress = standard_output.progress = nullptr;
        writer.flush();
        return report_out_of_memory();
    }
}
