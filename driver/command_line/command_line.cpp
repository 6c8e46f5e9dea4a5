/*
 * Turns the program's arguments into a CommandLine and builds the help text from the same option
 * table. The parser splits each argument into a name and perhaps a value, finds the table entry of
 * that name and calls its apply function, which writes into the CommandLine being built or returns
 * a message. The first message ends the reading, and the result then holds that error with default
 * settings. The help text walks the table in order, so a new entry shows up there without further
 * work.
 */
#include "driver/command_line/command_line.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include <cofactor-count/rule_kernels.h>

namespace {

// Built by appending: GCC 12 warns falsely about "literal" + std::string.
std::string quoted(std::string_view text) {
    std::string out(1, '\'');
    out.append(text);
    out += '\'';
    return out;
}

// The names of this build's kernels that `pick` takes, in the build's order.
template <typename Pick>
std::string kernel_names(Pick pick) {
    std::string names;
    for (const cofactor_count::RuleKernel* kernel : cofactor_count::rule_kernels()) {
        // The separator goes in front of a name unless it is the first: two kernels taken give "a,
        // b", and none gives an empty string.
        if (pick(*kernel)) names.append(names.empty() ? "" : ", ").append(kernel->name);
    }
    return names;
}

// One option. The apply member is a plain function pointer, so the lambdas below can capture
// nothing and reach the run only through `line`.
struct OptionSpec {
    std::string_view name;        // without the leading "--"
    std::string_view value_name;  // empty for an option that takes no value
    std::string_view help;
    // Applies the option to `line`; returns what is wrong with `value`, or
    // an empty string.
    std::string (*apply)(CommandLine& line, std::string_view value);
};

// A newline inside a help text marks where usage_text() starts an indented line, so the texts hold
// no indentation themselves.
const OptionSpec OPTIONS[] = {
    {"no-count", "",
     "values only, no count, up to the end of input: input cut at\n"
     "any white space can then be answered in pieces (GNU parallel\n"
     "--pipe, a cluster's streaming runner) and the answers joined;\n"
     "a token that is not a number is then an error",
     [](CommandLine& line, std::string_view) {
         line.settings.input_form = InputForm::values_only;
         return std::string();
     }},
    {"progress", "",
     "show on standard error, about four times a second, the values\n"
     "answered, the bytes read, the rates and, from a file, the share\n"
     "read and the time left; and a last line at the end",
     [](CommandLine& line, std::string_view) {
         line.settings.progress = true;
         return std::string();
     }},
    {"help", "", "show this help and exit",
     [](CommandLine& line, std::string_view) {
         line.action = CommandAction::show_help;
         return std::string();
     }},
    {"version", "", "show the version and the rule kernel in use, and exit",
     [](CommandLine& line, std::string_view) {
         line.action = CommandAction::show_version;
         return std::string();
     }},
    {"threads", "N", "answer on N threads, 1 to 256 (default: one per usable CPU)",
     [](CommandLine& line, std::string_view value) {
         unsigned threads = 0;
         // Parsing must use up the whole value: "8x" stops at the x and is refused, as are an
         // empty value, a sign and leading white space. 0 is refused too, since in the settings it
         // means that no number was given.
         const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), threads);
         if (error != std::errc() || end != value.data() + value.size() || threads < 1 ||
             threads > MAX_THREADS) {
             return quoted(value) + " is not a whole number from 1 to " + std::to_string(MAX_THREADS);
         }
         line.settings.threads = threads;
         return std::string();
     }},
    {"kernel", "NAME", "count with rule kernel NAME, listed below (default: fastest)",
     [](CommandLine& line, std::string_view name) {
         const cofactor_count::RuleKernel* kernel = cofactor_count::find_rule_kernel(name);
         if (kernel == nullptr) {
             return std::string("no rule kernel is named ")
                 .append(quoted(name))
                 .append("; the names are ")
                 .append(kernel_names([](const cofactor_count::RuleKernel&) { return true; }));
         }
         // Checked here because main() ignores the result of switching kernels and relies on
         // getting one this CPU can run.
         if (!cofactor_count::rule_kernel_supported(*kernel)) {
             return std::string("this CPU cannot run the rule kernel ").append(quoted(name));
         }
         line.settings.kernel = kernel;
         return std::string();
     }},
};

// The kernels --kernel takes, on this CPU and in this build.
std::string kernel_list() {
    using cofactor_count::RuleKernel, cofactor_count::rule_kernel_supported;
    const std::string runs = kernel_names([](const RuleKernel& kernel) { return rule_kernel_supported(kernel); });
    const std::string cannot = kernel_names([](const RuleKernel& kernel) { return !rule_kernel_supported(kernel); });
    std::string text = std::string("Rule kernels this CPU runs: ").append(runs).append("\n");
    if (!cannot.empty()) text.append("Rule kernels it cannot: ").append(cannot).append("\n");
    return text;
}

const OptionSpec* find_option(std::string_view name) {
    // Names must match in full, so "prog" does not find "progress".
    const auto* found = std::find_if(std::begin(OPTIONS), std::end(OPTIONS),
                                     [name](const OptionSpec& option) { return option.name == name; });
    return found == std::end(OPTIONS) ? nullptr : found;
}

std::string spelling_of(const OptionSpec& option) {
    std::string spelling("--");
    spelling.append(option.name);
    return spelling;
}

CommandLine usage_error(std::string what) {
    // A fresh object, so settings made by earlier options do not come along with the error.
    CommandLine line;
    line.action = CommandAction::usage_error;
    line.error = std::move(what);
    return line;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const argv[]) {
    CommandLine line;
    bool options_ended = false;
    for (int at = 1; at < argc; ++at) {
        const std::string_view argument = argv[at];
        // The length test makes an empty argument and a lone "-" operands, and keeps argument[1]
        // below in range. After "--" even "--help" is an operand.
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            // The commonest slip is naming the input file, so the hint shows
            // how to give it.
            return usage_error("unexpected operand " + quoted(argument) + "; the cases come on standard input, as in " +
                               quoted("cofactor-count < " + std::string(argument)));
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        if (argument[1] != '-') return usage_error("unrecognized option " + quoted(argument));

        const std::size_t equals = argument.find('=');
        // With no "=", npos as the length takes the rest of the argument. In "--threads=8" the "="
        // is at 9, so 9 - 2 = 7 characters from position 2 give "threads". Both leading characters
        // are dashes here, so equals is at least 2 and the subtraction cannot wrap.
        const std::string_view name = argument.substr(2, equals == std::string_view::npos ? equals : equals - 2);
        const OptionSpec* option = find_option(name);
        // Cut at the "=", so the message names the option without its value.
        if (option == nullptr) return usage_error("unrecognized option " + quoted(argument.substr(0, equals)));

        std::string_view value;
        const std::string spelling = spelling_of(*option);
        if (option->value_name.empty()) {
            if (equals != std::string_view::npos) return usage_error("option " + quoted(spelling) + " takes no value");
        } else if (equals != std::string_view::npos) {
            // "--threads=" gives an empty value, which apply judges; the next argument is not
            // taken in its place.
            value = argument.substr(equals + 1);
        } else if (at + 1 < argc) {
            // The next argument is the value whatever it looks like: in "--threads --progress" the
            // value is "--progress", which is then refused as a number. Moving `at` on keeps the
            // loop from reading it again as an option.
            value = argv[++at];
        } else {
            return usage_error("option " + quoted(spelling) + " needs a value, as in " +
                               quoted(spelling + " " + std::string(option->value_name)));
        }

        if (std::string wrong = option->apply(line, value); !wrong.empty()) {
            return usage_error("option " + quoted(spelling) + ": " + wrong);
        }
        // Stops at the first help or version option: "--help --bogus" shows the help, while
        // "--bogus --help" has already returned an error.
        if (line.action != CommandAction::run) return line;
    }
    return line;
}

std::string usage_text() {
    std::string text =
        "Usage: cofactor-count [OPTION]... < INPUT\n"
        "Reads a case count and then that many signed 64-bit integers from standard\n"
        "input, and for each one writes a line to standard output: how many of the\n"
        "numbers 1 to 1999 divide it and leave a cofactor greater than 10^15, plus one\n"
        "when the value is exactly 10^15.\n"
        "\n"
        "Options:\n";
    const auto with_value = [](const OptionSpec& option) {
        std::string spelling = spelling_of(option);
        if (!option.value_name.empty()) spelling.append(" ").append(option.value_name);
        return spelling;
    };
    std::size_t width = 0;
    // The widest spelling has to be known before the first line is laid out.
    for (const OptionSpec& option : OPTIONS) width = std::max(width, with_value(option).size());
    for (const OptionSpec& option : OPTIONS) {
        const std::string spelling = with_value(option);
        // Pads so that the help starts at column width + 4. The widest spelling is "--kernel NAME"
        // at 13, so "--help" gets 13 - 6 + 2 = 9 spaces, and 2 + 6 + 9 = 17.
        text.append("  ").append(spelling).append(width - spelling.size() + 2, ' ');
        // A help of several lines goes on in the same column.
        for (const char c : option.help) {
            text += c;
            if (c == '\n') text.append(width + 4, ' ');
        }
        text += '\n';
    }
    text.append("\n").append(kernel_list());
    text +=
        "\n"
        "Exit status: 0 on success, malformed input included; 1 if the input cannot be\n"
        "read or the answers cannot be written, or with --no-count at a token that is\n"
        "not a number (after the answers before it); 2 if the command line is wrong.\n"
        "\n"
        "Full documentation: man cofactor-count (cofactor-count.txt beside the Windows\n"
        "program).\n";
    return text;
}

std::vector<std::string> option_spellings() {
    std::vector<std::string> spellings;
    for (const OptionSpec& option : OPTIONS) spellings.push_back(spelling_of(option));
    return spellings;
}
