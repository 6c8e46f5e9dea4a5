// The command line: every option, what it sets, and the usage text listing
// them, kept in one table (command_line.cpp) so that an option is added in
// one place and --help can never leave one out.
#pragma once

#include <string>
#include <vector>

#include "driver/reading/input_form.h"

namespace cofactor_count {
struct RuleKernel;
}

// Enough for the machines this runs on; the memory for chunks in flight does
// not grow with it past a fixed budget.
constexpr unsigned MAX_THREADS = 256;

// What the options choose for a run of the filter; the command line with no
// arguments runs the filter as it always has.
struct RunSettings {
    InputForm input_form = InputForm::counted;  // values_only: --no-count
    bool progress = false;  // counts and rates on standard error (--progress)
    unsigned threads = 0;   // threads that answer values; 0: one per CPU available
    const cofactor_count::RuleKernel* kernel = nullptr;  // one this CPU runs; null: the fastest of them
};

enum class CommandAction { run, show_help, show_version, usage_error };

struct CommandLine {
    CommandAction action = CommandAction::run;
    RunSettings settings;
    std::string error;  // for usage_error: what is wrong, without the program's name
};

// Reads the arguments after the program's name. Options are long ("--name",
// with a value as "--name=VALUE" or "--name VALUE"); "--" ends them. Any
// operand is an error: the input comes on standard input. --help and
// --version end the reading, so what follows them is not looked at.
CommandLine parse_command_line(int argc, const char* const argv[]);

// The text --help prints.
std::string usage_text();

// Each option as written on the command line ("--help", ...).
std::vector<std::string> option_spellings();
