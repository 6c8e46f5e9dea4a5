#include "support/terminal_runner.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Small inputs only: they fit in the pipe, so the write cannot wait.
void send(int fd, const std::string& bytes) {
    check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
}

}  // namespace

TerminalRun run_with_terminal_errors(const std::vector<std::string>& command, const std::string& first_input,
                                     std::chrono::milliseconds pause, const std::string& rest_input,
                                     unsigned short columns, std::chrono::seconds time_limit) {
    termios raw{};
    cfmakeraw(&raw);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    int terminal = -1;
    int program_side = -1;
    check(::openpty(&terminal, &program_side, nullptr, &raw, &size) == 0, "openpty");
    int input[2];
    int output[2];
    check(::pipe2(input, O_CLOEXEC) == 0 && ::pipe2(output, O_CLOEXEC) == 0, "pipe2");
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    // SIGPIPE ignored here, so a program that stops reading cannot kill the
    // test; the program gets the default back.
    ::signal(SIGPIPE, SIG_IGN);
    const pid_t child = ::fork();
    check(child >= 0, "fork");
    if (child == 0) {
        // Only async-signal-safe calls from here to exec; dup2 clears the
        // close-on-exec flag of the copies.
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(program_side, STDERR_FILENO);
        ::close(terminal);
        ::close(program_side);
        ::signal(SIGPIPE, SIG_DFL);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    // With our copy of the program's side closed, the terminal reports the
    // end (EIO) once every process holding it has closed it.
    close_fd(program_side);
    close_fd(input[0]);
    close_fd(output[1]);
    int to_child = input[1];
    int from_child = output[0];
    send(to_child, first_input);

    TerminalRun run;
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    while (terminal >= 0 || from_child >= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            run.timed_out = true;
            ::kill(child, SIGKILL);
            break;
        }
        pollfd ready[2] = {{terminal, POLLIN, 0}, {from_child, POLLIN, 0}};
        if (::poll(ready, 2, 100) <= 0) continue;
        for (pollfd& stream : ready) {
            if (stream.fd < 0 || stream.revents == 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(stream.fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            int& fd = stream.fd == terminal ? terminal : from_child;
            if (got <= 0) {
                close_fd(fd);
                continue;
            }
            (&fd == &terminal ? run.terminal : run.output).append(buffer, static_cast<std::size_t>(got));
        }
        if (to_child >= 0 && !run.output.empty()) {
            std::this_thread::sleep_for(pause);
            send(to_child, rest_input);
            close_fd(to_child);
        }
    }
    close_fd(to_child);
    close_fd(from_child);
    close_fd(terminal);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    return run;
}
