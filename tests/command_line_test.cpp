// The command line as parsed, one row per way of writing it; the program's
// response to each action (text, status, no input read) is in cli_test.cpp.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/command_line.h"

namespace {

struct ParseCase {
    std::vector<const char*> arguments;  // after the program's name
    CommandAction action;
    std::string error;
    bool no_count = false;
};

TEST(CommandLine, ParsesEachFormOfArgument) {
    const std::vector<ParseCase> cases = {
        {{}, CommandAction::run, ""},
        {{"--"}, CommandAction::run, ""},
        {{"--no-count"}, CommandAction::run, "", true},
        {{"--no-count", "--"}, CommandAction::run, "", true},
        {{"--no-count=yes"}, CommandAction::usage_error, "option '--no-count' takes no value"},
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
    };
    for (const ParseCase& c : cases) {
        std::vector<const char*> argv = {"cofactor-count"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const CommandLine line = parse_command_line(static_cast<int>(argv.size()), argv.data());
        std::string shown;
        for (const char* argument : c.arguments) shown += std::string(" ") + argument;
        EXPECT_EQ(line.action, c.action) << "arguments:" << shown;
        EXPECT_EQ(line.error, c.error) << "arguments:" << shown;
        EXPECT_EQ(line.settings.no_count, c.no_count) << "arguments:" << shown;
    }
}

#ifdef COFACTOR_SOURCE_DIR
// --help lists the table itself; the manual page and the README are written
// by hand and must keep up with it.
std::string source_file(const std::string& path) {
    std::ifstream file(std::string(COFACTOR_SOURCE_DIR) + "/" + path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(CommandLine, ManualAndReadmeDescribeEveryOption) {
    const std::string manual = source_file("man/cofactor-count.1");
    const std::string readme = source_file("README.md");
    for (const std::string& option : option_spellings()) {
        // Every hyphen of an option is a minus sign in the manual, as roff
        // wants, so that the option can be copied from the page.
        std::string in_roff = ".B ";
        for (const char c : option) in_roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(manual.find(in_roff), std::string::npos) << option << " in the manual page";
        EXPECT_NE(readme.find("`" + option), std::string::npos) << option << " in README.md";
    }
}
#endif

}  // namespace
