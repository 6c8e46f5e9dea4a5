// How a token of the input is quoted in a message: briefly, and safely for
// any terminal, whatever bytes the input holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A token longer than this is cut, and "..." follows what is shown.
constexpr std::size_t SHOWN_TOKEN_BYTES = 16;

// The token in single quotes: printable ASCII as it is, but for the quote
// and the backslash, escaped as \' and \\; every other byte as \xHH (two
// lowercase hex digits). `token` holds the token's first bytes; only the
// first SHOWN_TOKEN_BYTES + 1 are looked at, the last to tell a token that
// fits from one that is cut.
std::string shown_token(std::string_view token);
