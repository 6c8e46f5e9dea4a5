// Runs a program as a child process with chosen standard streams, feeding its
// input and collecting its output and error text.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// dev_null: answers this process need not hold, which would grow its memory;
// and the memory of a child the program starts in counts toward its peak.
enum class OutputTarget { pipe, dev_full, dev_null, closed };

struct RunOptions {
    std::string input;
    // Input sent in pieces of these sizes (cycling), each once the program
    // has read all before it, so that it sees values split across reads and
    // answers pending while more input is on its way. Empty: all at once.
    std::vector<std::size_t> pieces;
    // A pause before each piece after the first, so that the program finds
    // the pipe empty between them.
    std::chrono::milliseconds pause_between_pieces{0};
    // The program's ends of the input and output pipes are non-blocking, as
    // when another program sharing them asked for it: a read finds nothing
    // yet, or a write finds the pipe full, instead of waiting.
    bool nonblocking_input = false;
    bool nonblocking_output = false;
    // A pause after each read of the output (of at most 4 KiB, when set),
    // so that a program writing much fills the pipe and must wait.
    std::chrono::milliseconds pause_between_output_reads{0};
    // Standard input from this file instead of a pipe, when not empty.
    std::string input_file;
    // Standard input on this open descriptor of the caller's, sharing its
    // file offset: what the program leaves unread stays for the next reader.
    int input_descriptor = -1;
    // The program starts with no standard input at all.
    bool input_closed = false;
    // The input pipe stays open until the program exits, so a program that
    // reads past `input` waits until the time limit.
    bool keep_input_open = false;
    OutputTarget output = OutputTarget::pipe;
    // Stop reading and close our end of the output pipe after this many bytes.
    std::size_t stop_reading_after = 0;
    // Called with all output so far whenever more arrives; returns the next
    // input to send (for conversations), an empty string to end it, or
    // nothing while the answers awaited are still on their way.
    std::function<std::optional<std::string>(const std::string&)> on_output;
};

struct RunResult {
    std::string output;
    std::string errors;
    int exit_status = -1;  // when it exited; -1 when a signal ended it
    long max_rss_kib = 0;
    bool timed_out = false;
};

// The command that runs the program under test: the built binary, or what
// COFACTOR_COUNT_PROGRAM and COFACTOR_COUNT_LAUNCHER name (an emulator, say).
std::vector<std::string> program_command();

// The same with these arguments after the program.
std::vector<std::string> program_command(const std::vector<std::string>& arguments);

// The thread counts (--threads N) the end-to-end tests run the program at:
// one, and more than one whatever the machine has.
inline constexpr unsigned TESTED_THREAD_COUNTS[] = {1, 2, 4};

// The line end the program under test writes ("\n", or "\r\n" when
// COFACTOR_COUNT_LINE_END is "crlf").
const std::string& program_line_end();

// Whether the program under test is a Windows program: its answers end in
// "\r\n" (COFACTOR_COUNT_LINE_END=crlf), as from a Windows stream in text mode.
bool program_is_windows();

// Whether the program under test runs under a launcher (an emulator), which
// stands between it and what a test measures of the child process.
bool program_runs_under_launcher();

// A path for a scratch file of this test process: `name` in the test
// temporary directory, made its own by the process id, since test programs
// of several builds (and ctest -j) share that directory.
std::string scratch_path(const std::string& name);

// Rewrites "\n" in expected output to the program's line end.
std::string with_line_ends(const std::string& text);

// The part of `input` that the program under test reads: all of it, or on
// Windows what comes before the first Ctrl-Z, where text-mode input ends.
// What a reference built for this machine must be given to agree with it.
std::string input_the_program_reads(const std::string& input);

RunResult run_program(const std::vector<std::string>& command, const RunOptions& options,
                      std::chrono::seconds time_limit = std::chrono::seconds(60));
