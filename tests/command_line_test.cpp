// The command line as parsed, one row per way of writing it; the program's
// response to each action (text, status, no input read) is in cli_test.cpp.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/command_line/command_line.h"
#include <cofactor-count/rule_kernels.h>

namespace {

struct ParseCase {
    std::vector<const char*> arguments;  // after the program's name
    CommandAction action;
    std::string error;
    InputForm input_form = InputForm::counted;
    unsigned threads = 0;
    const char* kernel = nullptr;  // the name of the kernel chosen
    bool progress = false;
};

// Every kernel of this build, those this CPU cannot run too: an unknown name
// is answered with them all.
const std::string ALL_KERNEL_NAMES = [] {
    std::string names;
    for (const cofactor_count::RuleKernel* kernel : cofactor_count::rule_kernels()) names.append(names.empty() ? "" : ", ").append(kernel->name);
    return names;
}();

TEST(CommandLine, ParsesEachFormOfArgument) {
    const std::vector<ParseCase> cases = {
        {{}, CommandAction::run, ""},
        {{"--"}, CommandAction::run, ""},
        {{"--no-count"}, CommandAction::run, "", InputForm::values_only},
        {{"--no-count", "--"}, CommandAction::run, "", InputForm::values_only},
        {{"--no-count=yes"}, CommandAction::usage_error, "option '--no-count' takes no value"},
        {{"--progress", "--no-count"}, CommandAction::run, "", InputForm::values_only, 0, nullptr, true},
        {{"--progress=1"}, CommandAction::usage_error, "option '--progress' takes no value"},
        {{"--no-count", "cases.txt"}, CommandAction::usage_error,
         "unexpected operand 'cases.txt'; the cases come on standard input, as in 'cofactor-count < cases.txt'"},
        {{"--help"}, CommandAction::show_help, ""},
        {{"--version"}, CommandAction::show_version, ""},
        // The first of --help and --version wins; nothing after it is looked at.
        {{"--version", "--help"}, CommandAction::show_version, ""},
        {{"--help", "cases.txt"}, CommandAction::show_help, ""},
        {{"cases.txt", "--help"}, CommandAction::usage_error,
         "unexpected operand 'cases.txt'; the cases come on standard input, as in 'cofactor-count < cases.txt'"},
        {{"--bogus"}, CommandAction::usage_error, "unrecognized option '--bogus'"},
        {{"--bogus=1"}, CommandAction::usage_error, "unrecognized option '--bogus'"},
        {{"-h"}, CommandAction::usage_error, "unrecognized option '-h'"},
        // Only whole names count: no abbreviations to become ambiguous later.
        {{"--hel"}, CommandAction::usage_error, "unrecognized option '--hel'"},
        {{"--help=yes"}, CommandAction::usage_error, "option '--help' takes no value"},
        // A lone dash conventionally names standard input; here it is just an operand.
        {{"-"}, CommandAction::usage_error,
         "unexpected operand '-'; the cases come on standard input, as in 'cofactor-count < -'"},
        {{"--", "--help"}, CommandAction::usage_error,
         "unexpected operand '--help'; the cases come on standard input, as in 'cofactor-count < --help'"},
        {{"--threads", "3"}, CommandAction::run, "", InputForm::counted, 3},
        {{"--threads=256"}, CommandAction::run, "", InputForm::counted, 256},
        {{"--threads=2", "--threads", "1"}, CommandAction::run, "", InputForm::counted, 1},
        {{"--threads"}, CommandAction::usage_error, "option '--threads' needs a value, as in '--threads N'"},
        {{"--threads", "0"}, CommandAction::usage_error, "option '--threads': '0' is not a whole number from 1 to 256"},
        {{"--threads", "257"}, CommandAction::usage_error,
         "option '--threads': '257' is not a whole number from 1 to 256"},
        {{"--threads=-1"}, CommandAction::usage_error, "option '--threads': '-1' is not a whole number from 1 to 256"},
        {{"--threads=+2"}, CommandAction::usage_error, "option '--threads': '+2' is not a whole number from 1 to 256"},
        {{"--threads= 2"}, CommandAction::usage_error, "option '--threads': ' 2' is not a whole number from 1 to 256"},
        {{"--threads=2x"}, CommandAction::usage_error, "option '--threads': '2x' is not a whole number from 1 to 256"},
        {{"--threads="}, CommandAction::usage_error, "option '--threads': '' is not a whole number from 1 to 256"},
        {{"--threads", "18446744073709551618"}, CommandAction::usage_error,
         "option '--threads': '18446744073709551618' is not a whole number from 1 to 256"},
        {{"--threads", "4294967298"}, CommandAction::usage_error,
         "option '--threads': '4294967298' is not a whole number from 1 to 256"},
        // Every CPU runs the portable kernel.
        {{"--kernel", "portable"}, CommandAction::run, "", InputForm::counted, 0, "portable"},
        {{"--no-count", "--kernel=portable", "--threads=2"}, CommandAction::run, "", InputForm::values_only, 2, "portable"},
        {{"--kernel", "portable", "--version"}, CommandAction::show_version, "", InputForm::counted, 0, "portable"},
        {{"--kernel", "Portable"}, CommandAction::usage_error,
         "option '--kernel': no rule kernel is named 'Portable'; the names are " + ALL_KERNEL_NAMES},
        {{"--kernel="}, CommandAction::usage_error,
         "option '--kernel': no rule kernel is named ''; the names are " + ALL_KERNEL_NAMES},
        {{"--kernel"}, CommandAction::usage_error, "option '--kernel' needs a value, as in '--kernel NAME'"},
    };
    for (const ParseCase& c : cases) {
        std::vector<const char*> argv = {"cofactor-count"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const CommandLine line = parse_command_line(static_cast<int>(argv.size()), argv.data());
        std::string shown;
        for (const char* argument : c.arguments) shown += std::string(" ") + argument;
        EXPECT_EQ(line.action, c.action) << "arguments:" << shown;
        EXPECT_EQ(line.error, c.error) << "arguments:" << shown;
        EXPECT_EQ(line.settings.input_form, c.input_form) << "arguments:" << shown;
        EXPECT_EQ(line.settings.threads, c.threads) << "arguments:" << shown;
        EXPECT_EQ(line.settings.progress, c.progress) << "arguments:" << shown;
        EXPECT_EQ(line.settings.kernel, c.kernel != nullptr ? cofactor_count::find_rule_kernel(c.kernel) : nullptr)
            << "arguments:" << shown;
    }
}

TEST(CommandLine, TakesOnlyAKernelThisCpuRuns) {
    bool any_unsupported = false;
    for (const cofactor_count::RuleKernel* kernel : cofactor_count::rule_kernels()) {
        const char* argv[] = {"cofactor-count", "--kernel", kernel->name};
        const CommandLine line = parse_command_line(3, argv);
        if (cofactor_count::rule_kernel_supported(*kernel)) {
            EXPECT_EQ(line.action, CommandAction::run) << kernel->name;
            EXPECT_EQ(line.settings.kernel, kernel) << kernel->name;
        } else {
            any_unsupported = true;
            EXPECT_EQ(line.action, CommandAction::usage_error) << kernel->name;
            EXPECT_EQ(line.error, std::string("option '--kernel': this CPU cannot run the rule kernel '") + kernel->name + "'");
        }
    }
    if (!any_unsupported) GTEST_SKIP() << "this CPU runs every kernel, so none can be refused";
}

#ifdef COFACTOR_SOURCE_DIR
// --help lists the options and kernels from the program's own tables; the
// manual page (the full description), the README (a line for each) and the
// user guide are written by hand and must keep up with them.
std::string source_file(const std::string& path) {
    std::ifstream file(std::string(COFACTOR_SOURCE_DIR) + "/" + path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every hyphen is a minus sign in the manual, as roff wants, so that what
// the page shows can be copied to a command line.
std::string in_roff(const std::string& text) {
    std::string roff;
    for (const char c : text) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    return roff;
}

// Whether `word` stands in bold at the start of a line of the manual, alone
// or followed by a space (".B avx2", ".BR avx2 ,", ".BI \-\-threads \" N\"").
bool in_bold(const std::string& manual, const std::string& word, const char* macro) {
    const std::string start = std::string("\n") + macro + " " + in_roff(word);
    for (std::size_t at = manual.find(start); at != std::string::npos; at = manual.find(start, at + 1)) {
        const char after = at + start.size() < manual.size() ? manual[at + start.size()] : '\n';
        if (after == '\n' || after == ' ') return true;
    }
    return false;
}

TEST(CommandLine, ManualAndReadmeDescribeEveryOption) {
    const std::string manual = source_file("man/cofactor-count.1");
    const std::string readme = source_file("README.md");
    for (const std::string& option : option_spellings()) {
        // An item of its own in the manual's list of options...
        EXPECT_TRUE(in_bold(manual, option, ".TP\n.B") || in_bold(manual, option, ".TP\n.BI"))
            << option << " heads no item of the manual page";
        // ... and a line of the README's.
        EXPECT_NE(readme.find("\n- `" + option), std::string::npos) << option << " has no line in README.md";
    }
}

TEST(CommandLine, ManualReadmeAndGuideNameEveryKernel) {
    const std::string manual = source_file("man/cofactor-count.1");
    const std::string readme = source_file("README.md");
    const std::string guide = source_file("docs/guide.md");
    for (const cofactor_count::RuleKernel* kernel : cofactor_count::rule_kernels()) {
        const std::string name = kernel->name;
        EXPECT_TRUE(in_bold(manual, name, ".B") || in_bold(manual, name, ".BR")) << name << " in the manual page";
        EXPECT_NE(readme.find("`" + name + "`"), std::string::npos) << name << " in README.md";
        EXPECT_NE(guide.find("`" + name + "`"), std::string::npos) << name << " in docs/guide.md";
    }
}
#endif

}  // namespace
