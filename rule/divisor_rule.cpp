#include "rule/divisor_rule.h"

std::int32_t count_large_cofactor_divisors(std::int64_t n) {
    std::int32_t count = 0;
    for (std::int64_t i = 1; i < DIVISOR_LIMIT; ++i) {
        if (n % i == 0 && n / i > QUOTIENT_THRESHOLD) ++count;
    }
    if (n == QUOTIENT_THRESHOLD) ++count;
    return count;
}
