// Eight primes at a time in 256-bit vectors.
#include "rule/kernel_list.h"

#if COFACTOR_X86_KERNELS
#include <immintrin.h>

#include "rule/small_divisors.h"

namespace {

__attribute__((target("avx2"))) void mark_dividing_odd_primes(std::uint64_t n, int prime_count, PrimeMask& mask) {
    // The 15-bit limbs of n, folded per prime as odd_prime_tables.h explains.
    const __m256i limb0 = _mm256_set1_epi32(static_cast<int>(n & 0x7FFF));
    const __m256i limbs12 = _mm256_set1_epi32(static_cast<int>(((n >> 15) & 0x7FFF) | ((n >> 30) & 0x7FFF) << 16));
    const __m256i limbs34 = _mm256_set1_epi32(static_cast<int>(((n >> 45) & 0x7FFF) | (n >> 60) << 16));
    for (int i = 0; i < prime_count; i += 8) {
        const auto* fold_low = reinterpret_cast<const __m256i*>(ODD_PRIMES.fold_low + i);
        const auto* fold_high = reinterpret_cast<const __m256i*>(ODD_PRIMES.fold_high + i);
        const __m256i residue =
            _mm256_add_epi32(limb0, _mm256_add_epi32(_mm256_madd_epi16(limbs12, _mm256_load_si256(fold_low)),
                                                     _mm256_madd_epi16(limbs34, _mm256_load_si256(fold_high))));
        const __m256i product = _mm256_mullo_epi32(
            residue, _mm256_load_si256(reinterpret_cast<const __m256i*>(ODD_PRIMES.inverse32 + i)));
        const __m256i limit = _mm256_load_si256(reinterpret_cast<const __m256i*>(ODD_PRIMES.limit32 + i));
        const __m256i divides = _mm256_cmpeq_epi32(_mm256_min_epu32(product, limit), product);
        const auto bits = static_cast<std::uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(divides)));
        mask.words[i / 64] |= bits << (i % 64);
    }
}

bool supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

}  // namespace

const RuleKernel AVX2_KERNEL = {"avx2", supported, count_with<mark_dividing_odd_primes>};

#endif
