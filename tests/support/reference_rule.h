// The counting rule written the plain way, one remainder per candidate: the
// yardstick every faster version is held to.
#pragma once

#include <cstdint>

inline std::int32_t reference_count(std::int64_t n) {
    constexpr std::int64_t limit = 2000;
    constexpr std::int64_t threshold = 1'000'000'000'000'000;
    std::int32_t count = 0;
    for (std::int64_t i = 1; i < limit; ++i) {
        if (n % i == 0 && n / i > threshold) ++count;
    }
    if (n == threshold) ++count;
    return count;
}
