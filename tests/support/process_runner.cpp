#include "support/process_runner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void make_pipe(int ends[2]) { check(::pipe2(ends, O_CLOEXEC) == 0, "pipe2"); }

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

std::vector<std::string> program_command() {
    std::vector<std::string> command;
    if (const char* launcher = std::getenv("COFACTOR_COUNT_LAUNCHER"); launcher != nullptr && *launcher != '\0') {
        std::istringstream words(launcher);
        for (std::string word; words >> word;) command.push_back(word);
    }
    const char* program = std::getenv("COFACTOR_COUNT_PROGRAM");
    command.emplace_back(program != nullptr && *program != '\0' ? program : COFACTOR_COUNT_PATH);
    return command;
}

std::vector<std::string> program_command(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = program_command();
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

const std::string& program_line_end() {
    static const std::string line_end = [] {
        const char* setting = std::getenv("COFACTOR_COUNT_LINE_END");
        return std::string(setting != nullptr && std::strcmp(setting, "crlf") == 0 ? "\r\n" : "\n");
    }();
    return line_end;
}

bool program_is_windows() { return program_line_end() == "\r\n"; }

bool program_runs_under_launcher() { return program_command().size() > 1; }

std::string scratch_path(const std::string& name) {
    const char* directory = std::getenv("TMPDIR");
    std::string path = directory != nullptr && *directory != '\0' ? directory : "/tmp";
    if (path.back() != '/') path += '/';
    return path + "cofactor_test_" + std::to_string(::getpid()) + "_" + name;
}

std::string with_line_ends(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += program_line_end();
        else out += c;
    }
    return out;
}

std::string input_the_program_reads(const std::string& input) {
    return program_is_windows() ? input.substr(0, input.find('\x1a')) : input;
}

namespace {

RunResult run_program_once(const std::vector<std::string>& command, const RunOptions& options,
                           std::chrono::seconds time_limit) {
    int input_pipe[2] = {-1, -1};
    int output_pipe[2] = {-1, -1};
    int error_pipe[2] = {-1, -1};
    const bool input_from_pipe = options.input_file.empty() && options.input_descriptor < 0 && !options.input_closed;
    if (input_from_pipe) make_pipe(input_pipe);
    if (options.output == OutputTarget::pipe) make_pipe(output_pipe);
    make_pipe(error_pipe);
    // The flag is on the program's end alone: each end of a pipe is an open
    // file of its own.
    if (options.nonblocking_input && input_pipe[0] >= 0) check(::fcntl(input_pipe[0], F_SETFL, O_NONBLOCK) == 0, "fcntl");
    if (options.nonblocking_output && output_pipe[1] >= 0) {
        check(::fcntl(output_pipe[1], F_SETFL, O_NONBLOCK) == 0, "fcntl");
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input_from_pipe) {
        posix_spawn_file_actions_adddup2(&actions, input_pipe[0], STDIN_FILENO);
    } else if (options.input_closed) {
        posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
    } else if (options.input_descriptor >= 0) {
        posix_spawn_file_actions_adddup2(&actions, options.input_descriptor, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.input_file.c_str(), O_RDONLY, 0);
    }
    switch (options.output) {
        case OutputTarget::pipe: posix_spawn_file_actions_adddup2(&actions, output_pipe[1], STDOUT_FILENO); break;
        case OutputTarget::dev_full:
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
            break;
        case OutputTarget::dev_null:
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            break;
        case OutputTarget::closed: posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO); break;
    }
    posix_spawn_file_actions_adddup2(&actions, error_pipe[1], STDERR_FILENO);

    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    // We ignore SIGPIPE so a program that stops reading cannot kill the
    // test; the program itself gets the default, as under a shell.
    ::signal(SIGPIPE, SIG_IGN);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) throw std::runtime_error("posix_spawnp " + command[0] + ": " + std::strerror(spawned));
    close_fd(input_pipe[0]);
    close_fd(output_pipe[1]);
    close_fd(error_pipe[1]);

    int to_child = input_pipe[1];
    int from_child = output_pipe[0];
    int errors_from_child = error_pipe[0];
    if (to_child >= 0) ::fcntl(to_child, F_SETFL, O_NONBLOCK);

    RunResult result;
    std::string pending = options.input;
    std::size_t piece_index = 0;
    bool conversation = static_cast<bool>(options.on_output);
    const bool hold_input = conversation || options.keep_input_open;
    if (pending.empty() && !hold_input) close_fd(to_child);
    const auto deadline = std::chrono::steady_clock::now() + time_limit;

    while (from_child >= 0 || errors_from_child >= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            result.timed_out = true;
            ::kill(child, SIGKILL);
            break;
        }
        pollfd fds[3];
        nfds_t count = 0;
        auto watch = [&](int fd, short events) {
            if (fd >= 0) fds[count++] = pollfd{fd, events, 0};
        };
        watch(from_child, POLLIN);
        watch(errors_from_child, POLLIN);
        // The next piece waits until the program has taken all before it.
        int unread_in_pipe = 0;
        if (!options.pieces.empty() && to_child >= 0) check(::ioctl(to_child, FIONREAD, &unread_in_pipe) == 0, "FIONREAD");
        const bool piece_waits = unread_in_pipe > 0;
        if (!pending.empty() && !piece_waits) watch(to_child, POLLOUT);
        const int ready = ::poll(fds, count, piece_waits ? 1 : 100);
        if (ready < 0 && errno != EINTR) check(false, "poll");

        for (nfds_t i = 0; i < count && ready > 0; ++i) {
            if (fds[i].revents == 0) continue;
            char buffer[65536];
            if (fds[i].fd == to_child) {
                std::size_t size = pending.size();
                if (!options.pieces.empty()) {
                    if (piece_index != 0) std::this_thread::sleep_for(options.pause_between_pieces);
                    size = std::min(size, options.pieces[piece_index++ % options.pieces.size()]);
                }
                const ssize_t put = ::write(to_child, pending.data(), size);
                if (put < 0) {
                    if (errno == EAGAIN || errno == EINTR) continue;
                    pending.clear();  // the program stopped reading: fine
                } else {
                    pending.erase(0, static_cast<std::size_t>(put));
                }
                if (pending.empty() && !conversation && !options.keep_input_open) close_fd(to_child);
            } else {
                int& fd = fds[i].fd == from_child ? from_child : errors_from_child;
                std::string& sink = &fd == &from_child ? result.output : result.errors;
                const bool slow_output = &fd == &from_child && options.pause_between_output_reads.count() != 0;
                const ssize_t got = ::read(fd, buffer, slow_output ? 4096 : sizeof buffer);
                if (got <= 0) {
                    close_fd(fd);
                    continue;
                }
                if (slow_output) std::this_thread::sleep_for(options.pause_between_output_reads);
                sink.append(buffer, static_cast<std::size_t>(got));
                if (&fd == &from_child && options.stop_reading_after != 0 &&
                    result.output.size() >= options.stop_reading_after) {
                    close_fd(from_child);
                }
                if (&fd == &from_child && conversation) {
                    const std::optional<std::string> next = options.on_output(result.output);
                    if (!next) continue;
                    if (!next->empty()) {
                        pending += *next;
                    } else if (pending.empty()) {
                        conversation = false;
                        if (!options.keep_input_open) close_fd(to_child);
                    }
                }
            }
        }
    }
    close_fd(to_child);
    close_fd(from_child);
    close_fd(errors_from_child);

    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) check(errno == EINTR, "wait4");
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    result.max_rss_kib = usage.ru_maxrss;
    return result;
}

}  // namespace

RunResult run_program(const std::vector<std::string>& command, const RunOptions& options,
                      std::chrono::seconds time_limit) {
    // Where a shared input descriptor stood, so that a run can be repeated
    // from there; -1 if it cannot be.
    const off_t input_start = options.input_descriptor >= 0 ? ::lseek(options.input_descriptor, 0, SEEK_CUR) : 0;
    RunResult result = run_program_once(command, options, time_limit);
    // Under Wine, about one start in a few thousand on a busy machine fails
    // whatever the program would have done: sometimes with no input read and
    // no output, sometimes after all of it; mostly with status 1 and not a
    // word on standard error (Wine's own messages are turned off), once with
    // status 127. A debugging build that reports every failure it meets
    // printed nothing for these. The program itself never fails without a
    // message of its own, except when its reader goes away, which a second
    // run repeats. So under a launcher such a run is tried again, twice at
    // most, from the same input: not a conversation, as its script may have
    // moved on, nor a descriptor that cannot seek. A failure that a retry
    // does not repeat is reported, so that a log shows how often it happens.
    // Only what the report needs: the output may be megabytes.
    const int first_status = result.exit_status;
    const std::string first_errors = result.errors;
    for (int retry = 0; retry < 2 && program_runs_under_launcher() && !options.on_output && input_start >= 0 &&
                        result.exit_status != 0 && result.errors.find("cofactor-count: ") == std::string::npos &&
                        !result.timed_out;
         ++retry) {
        if (options.input_descriptor >= 0) {
            check(::lseek(options.input_descriptor, input_start, SEEK_SET) == input_start, "lseek");
        }
        result = run_program_once(command, options, time_limit);
    }
    if (result.exit_status != first_status || result.errors != first_errors) {
        std::fprintf(stderr, "run_program: a run under the launcher ended with status %d, errors '%s'; run again: %d\n",
                     first_status, first_errors.c_str(), result.exit_status);
    }
    return result;
}
