#include "rule/small_divisors.h"

namespace {

// How many of d, 2d, 4d, ..., 2^twos * d are at most limit. Precondition: d <= limit.
std::int32_t doublings_within(std::uint32_t d, std::uint32_t limit, int twos) {
    int shift = std::bit_width(limit) - std::bit_width(d);
    if ((d << shift) > limit) --shift;
    return std::min(shift, twos) + 1;
}

}  // namespace

std::int32_t count_products(const PrimePower* factors, int count, std::uint32_t base, std::uint32_t limit, int twos) {
    std::int32_t total = doublings_within(base, limit, twos);
    for (int j = 0; j < count; ++j) {
        const std::uint32_t p = factors[j].prime;
        std::uint32_t product = base * p;
        if (product > limit) break;  // later primes are larger still
        for (int e = 1; e <= factors[j].exponent && product <= limit; ++e, product *= p) {
            total += count_products(factors + j + 1, count - j - 1, product, limit, twos);
        }
    }
    return total;
}
