// Counts line ends ("\n" bytes), for every place that counts them: the line
// of a token that is not a number, the cases a run of answer lines holds,
// the values the progress line reports.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Inline, as it passes over whole chunks and every block written.
// std::count widens each byte's 0 or 1 to a 64-bit sum, some three
// instructions a byte, and a memchr per line end stops every line; byte-wide
// counters vectorize with no widening, and 255 passes cannot overflow them.
inline std::uint64_t count_line_ends(const char* bytes, std::size_t size) {
    constexpr std::size_t LANES = 32;
    constexpr std::size_t PASSES = 255;
    const char* const end = bytes + size;
    std::uint64_t total = 0;
    while (static_cast<std::size_t>(end - bytes) >= LANES) {
        std::uint8_t lanes[LANES] = {};
        const std::size_t passes = std::min(PASSES, static_cast<std::size_t>(end - bytes) / LANES);
        for (std::size_t pass = 0; pass < passes; ++pass, bytes += LANES) {
            for (std::size_t lane = 0; lane < LANES; ++lane) {
                lanes[lane] = static_cast<std::uint8_t>(lanes[lane] + (bytes[lane] == '\n'));
            }
        }
        for (const std::uint8_t lane : lanes) total += lane;
    }
    for (; bytes != end; ++bytes) total += *bytes == '\n';
    return total;
}
