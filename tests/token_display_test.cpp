// A token quoted in a message: cut to SHOWN_TOKEN_BYTES, and safe to print
// whatever bytes it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/reading/token_display.h"

namespace {

struct DisplayCase {
    std::string token;
    std::string shown;
};

TEST(TokenDisplay, QuotesCutsAndEscapes) {
    const std::vector<DisplayCase> cases = {
        {"abc", "'abc'"},
        {"-x", "'-x'"},
        {"", "''"},
        {"it's", "'it\\'s'"},
        {"a\\b", "'a\\\\b'"},
        {std::string("\0\x01\x1f\x7f\x80\xff", 6), "'\\x00\\x01\\x1f\\x7f\\x80\\xff'"},
        {" ~", "' ~'"},  // the ends of printable ASCII
        {"0123456789abcdef", "'0123456789abcdef'"},
        {"0123456789abcdefg", "'0123456789abcdef...'"},
        {"0123456789abcdefghijklmnopqrstuvwxyz", "'0123456789abcdef...'"},
        // Cut by the token's bytes, not by what showing them takes.
        {std::string(20, '\xff'), "'\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff...'"},
    };
    for (const DisplayCase& c : cases) EXPECT_EQ(shown_token(c.token), c.shown) << c.shown;
}

}  // namespace
