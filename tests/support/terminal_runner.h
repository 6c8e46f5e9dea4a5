// Runs a program with its standard error on a terminal (a pseudo-terminal
// in raw mode, so its bytes arrive as written, with no "\n" made "\r\n"),
// to see what it writes there for a person watching.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct TerminalRun {
    std::string terminal;  // everything written to standard error
    std::string output;    // standard output
    int exit_status = -1;  // when it exited; -1 when a signal ended it
    bool timed_out = false;
};

// Standard input and output are pipes. `first_input` is sent at once; once
// the program has written something to standard output, and `pause` after
// that, `rest_input`; then the input ends. So the program is seen waiting
// for input, however long it takes to start. The terminal is `columns`
// wide.
TerminalRun run_with_terminal_errors(const std::vector<std::string>& command, const std::string& first_input,
                                     std::chrono::milliseconds pause, const std::string& rest_input,
                                     unsigned short columns = 80,
                                     std::chrono::seconds time_limit = std::chrono::seconds(60));
