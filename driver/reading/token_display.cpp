/*
 * Quotes a token in one pass, cutting by input bytes before escaping, so an escape is never split.
 */
#include "driver/reading/token_display.h"

std::string shown_token(std::string_view token) {
    static constexpr char HEX_DIGITS[] = "0123456789abcdef";
    std::string shown(1, '\'');
    for (const char byte : token.substr(0, SHOWN_TOKEN_BYTES)) {
        // Where char is signed, byte 0xE9 is negative and would index before HEX_DIGITS; as
        // unsigned it gives 14 and 9, so \xe9.
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '\'' || byte == '\\') {
            shown += '\\';
            shown += byte;
        } else if (code >= 0x20 && code < 0x7f) {
            shown += byte;
        } else {
            shown += "\\x";
            shown += HEX_DIGITS[code >> 4];
            shown += HEX_DIGITS[code & 0x0f];
        }
    }
    if (token.size() > SHOWN_TOKEN_BYTES) shown += "...";
    shown += '\'';
    return shown;
}
