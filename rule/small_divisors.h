// The part of the rule every kernel shares. Only candidates i with
// i * (QUOTIENT_THRESHOLD + 1) <= n can leave a cofactor above the threshold,
// so the answer is the number of divisors of n up to that bound (at most
// DIVISOR_LIMIT - 1). Those divisors are products of the primes below the
// bound that divide n; the kernels differ only in how they find those primes.
#pragma once

#include <cstdint>

#include "rule/divisor_rule.h"
#include "rule/odd_prime_tables.h"

struct PrimeMask {
    // Bit i set: the odd prime ODD_PRIMES.prime[i] divides n.
    std::uint64_t words[(PADDED_PRIME_COUNT + 63) / 64];
};

// Sets in `mask` the bits of the odd primes among the first `prime_count`
// that divide n; bits past `prime_count` up to the vector width may be set
// too. Precondition: 0 < n < 2^63, mask zeroed.
using MarkDividingOddPrimes = void (*)(std::uint64_t n, int prime_count, PrimeMask& mask);

// The largest candidate whose cofactor can exceed the threshold.
// Precondition: QUOTIENT_THRESHOLD < n < 2^63.
inline std::uint32_t largest_eligible_candidate(std::uint64_t n) {
    constexpr auto first_large = static_cast<std::uint64_t>(QUOTIENT_THRESHOLD + 1);
    if (n >= (DIVISOR_LIMIT - 1) * first_large) return DIVISOR_LIMIT - 1;
    return static_cast<std::uint32_t>(n / first_large);
}

// Counts the divisors of n up to `limit`, given which odd primes up to
// `limit` divide n. Precondition: 0 < n < 2^63, 1 <= limit < DIVISOR_LIMIT.
std::int32_t count_divisors_up_to(std::uint64_t n, std::uint32_t limit, const PrimeMask& mask);

template <MarkDividingOddPrimes mark>
std::int32_t count_with(std::int64_t n) {
    // Nothing at or below the threshold leaves a larger cofactor; the
    // threshold itself earns its one extra point.
    if (n <= QUOTIENT_THRESHOLD) return n == QUOTIENT_THRESHOLD ? 1 : 0;
    const auto value = static_cast<std::uint64_t>(n);
    const std::uint32_t limit = largest_eligible_candidate(value);
    PrimeMask mask{};
    mark(value, ODD_PRIMES.odd_primes_up_to[limit], mask);
    return count_divisors_up_to(value, limit, mask);
}
