// Runs anywhere: one 64-bit multiply and compare per prime.
#include "rule/kernel_list.h"
#include "rule/small_divisors.h"

namespace {

void mark_dividing_odd_primes(std::uint64_t n, int prime_count, PrimeMask& mask) {
    for (int i = 0; i < prime_count; ++i) {
        const bool divides = n * ODD_PRIMES.inverse64[i] <= ODD_PRIMES.limit64[i];
        mask.words[i / 64] |= std::uint64_t{divides} << (i % 64);
    }
}

bool always_supported() { return true; }

}  // namespace

const RuleKernel PORTABLE_KERNEL = {"portable", always_supported, count_with<mark_dividing_odd_primes>};
