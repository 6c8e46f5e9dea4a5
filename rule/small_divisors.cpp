#include "rule/small_divisors.h"

#include <bit>
#include <iterator>

namespace {

struct PrimePower {
    std::uint32_t prime;
    int exponent;  // largest e with prime^e dividing n and prime^e <= limit
};

// No number below 2^63 has more than 15 distinct prime factors.
constexpr int MAX_DISTINCT_PRIMES = 16;

// Divisors up to `limit` that are `base` times a product of powers of
// factors[0..count), which are sorted by prime.
std::int32_t count_products(const PrimePower* factors, int count, std::uint32_t base, std::uint32_t limit) {
    std::int32_t total = 1;  // base itself
    for (int j = 0; j < count; ++j) {
        const std::uint32_t p = factors[j].prime;
        std::uint32_t product = base * p;
        if (product > limit) break;  // later primes are larger still
        for (int e = 1; e <= factors[j].exponent && product <= limit; ++e, product *= p) {
            total += count_products(factors + j + 1, count - j - 1, product, limit);
        }
    }
    return total;
}

}  // namespace

std::int32_t count_divisors_up_to(std::uint64_t n, std::uint32_t limit, const PrimeMask& mask) {
    PrimePower factors[MAX_DISTINCT_PRIMES];
    int count = 0;

    if ((n & 1) == 0) {
        int exponent = 0;
        const int zeros = std::countr_zero(n);
        while (exponent < zeros && (std::uint32_t{2} << exponent) <= limit) ++exponent;
        if (exponent > 0) factors[count++] = {2, exponent};
    }

    for (int word = 0; word < static_cast<int>(std::size(mask.words)); ++word) {
        for (std::uint64_t bits = mask.words[word]; bits != 0; bits &= bits - 1) {
            const int index = word * 64 + std::countr_zero(bits);
            const std::uint32_t p = ODD_PRIMES.prime[index];
            if (p > limit) continue;
            // Divide out p while it still divides and the power stays within
            // the limit; the quotient of an exact division is x * p^-1.
            const std::uint64_t inverse = ODD_PRIMES.inverse64[index];
            std::uint64_t rest = n * inverse;
            std::uint32_t power = p;
            int exponent = 1;
            while (power * p <= limit && rest * inverse <= ODD_PRIMES.limit64[index]) {
                rest *= inverse;
                power *= p;
                ++exponent;
            }
            factors[count++] = {p, exponent};
        }
    }
    return count_products(factors, count, 1, limit);
}
