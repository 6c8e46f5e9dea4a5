// The bytes the reader tells apart, stated once for every place that looks
// at input bytes one at a time: white space as scanf skips it (the C
// locale's isspace), the decimal digits and the two signs. Inline, as each
// is on a path that looks at every byte.
#pragma once

// Space, \t, \n, \v, \f and \r: the last five are the bytes from \t to \r.
// A byte above 0x7F is never white space, signed char or not.
constexpr bool is_white_space(char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

constexpr bool is_digit(char byte) { return static_cast<unsigned char>(byte - '0') <= 9; }

constexpr bool is_sign(char byte) { return byte == '+' || byte == '-'; }
