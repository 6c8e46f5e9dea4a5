// The counting rule: a pure function from one case value to its answer.
// Included as <cofactor-count/divisor_rule.h>; every name is in namespace
// cofactor_count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace cofactor_count {

// Candidates are 1 .. DIVISOR_LIMIT - 1; the limit itself is never tried.
inline constexpr std::int64_t DIVISOR_LIMIT = 2000;

// A cofactor counts only when strictly greater than this; the same value
// earns one extra point when it is the case value itself.
inline constexpr std::int64_t QUOTIENT_THRESHOLD = 1'000'000'000'000'000;

// How many i in [1, DIVISOR_LIMIT) divide n with n / i > QUOTIENT_THRESHOLD,
// plus one when n == QUOTIENT_THRESHOLD. Defined for every int64_t; the
// result lies in [0, DIVISOR_LIMIT - 1].
std::int32_t count_large_cofactor_divisors(std::int64_t n);

// The same for each of `values`, into the answer at the same index.
// Precondition: answers.size() >= values.size().
void count_large_cofactor_divisors(std::span<const std::int64_t> values, std::span<std::int32_t> answers);

}  // namespace cofactor_count
