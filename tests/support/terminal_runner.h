// Runs a program with its standard error on a terminal (a pseudo-terminal
// in raw mode, so its bytes arrive as written, with no "\n" made "\r\n"),
// to see what it writes there for a person watching.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct TerminalRun {
    std::string terminal;  // everything written to standard error
    int exit_status = -1;  // when it exited; -1 when a signal ended it
    bool timed_out = false;
};

// Standard input is /dev/null and standard output is discarded: what the
// command needs of either, it arranges itself (a shell command, say).
TerminalRun run_with_terminal_errors(const std::vector<std::string>& command,
                                     std::chrono::seconds time_limit = std::chrono::seconds(60));
