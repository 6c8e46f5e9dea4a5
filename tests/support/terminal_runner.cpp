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
#include <unistd.h>

TerminalRun run_with_terminal_errors(const std::vector<std::string>& command, std::chrono::seconds time_limit) {
    termios raw{};
    cfmakeraw(&raw);
    int terminal = -1;
    int program_side = -1;
    if (::openpty(&terminal, &program_side, nullptr, &raw, nullptr) != 0) {
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    }
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        // Only async-signal-safe calls from here to exec.
        const int nothing = ::open("/dev/null", O_RDWR);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::dup2(program_side, STDERR_FILENO);
        ::close(terminal);
        ::close(program_side);
        ::close(nothing);
        ::signal(SIGPIPE, SIG_DFL);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    // Our copy of the program's side closed, the terminal reports the end
    // (EIO) once every process holding it has closed it.
    ::close(program_side);

    TerminalRun run;
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline) {
            run.timed_out = true;
            ::kill(child, SIGKILL);
            break;
        }
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        run.terminal.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(terminal);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    return run;
}
