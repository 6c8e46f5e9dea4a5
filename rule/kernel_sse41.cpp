// Four primes at a time in 128-bit vectors (SSE4.1 for the 32-bit multiply
// and unsigned minimum).
#include "rule/kernel_list.h"

#if COFACTOR_X86_KERNELS
#include <immintrin.h>

#include "rule/small_divisors.h"

namespace {

__attribute__((target("sse4.1"))) void mark_dividing_odd_primes(std::uint64_t n, int prime_count, PrimeMask& mask) {
    // The 15-bit limbs of n, folded per prime as odd_prime_tables.h explains.
    const __m128i limb0 = _mm_set1_epi32(static_cast<int>(n & 0x7FFF));
    const __m128i limbs12 = _mm_set1_epi32(static_cast<int>(((n >> 15) & 0x7FFF) | ((n >> 30) & 0x7FFF) << 16));
    const __m128i limbs34 = _mm_set1_epi32(static_cast<int>(((n >> 45) & 0x7FFF) | (n >> 60) << 16));
    for (int i = 0; i < prime_count; i += 4) {
        const auto* fold_low = reinterpret_cast<const __m128i*>(ODD_PRIMES.fold_low + i);
        const auto* fold_high = reinterpret_cast<const __m128i*>(ODD_PRIMES.fold_high + i);
        const __m128i residue = _mm_add_epi32(limb0, _mm_add_epi32(_mm_madd_epi16(limbs12, _mm_load_si128(fold_low)),
                                                                   _mm_madd_epi16(limbs34, _mm_load_si128(fold_high))));
        const __m128i product =
            _mm_mullo_epi32(residue, _mm_load_si128(reinterpret_cast<const __m128i*>(ODD_PRIMES.inverse32 + i)));
        const __m128i limit = _mm_load_si128(reinterpret_cast<const __m128i*>(ODD_PRIMES.limit32 + i));
        const __m128i divides = _mm_cmpeq_epi32(_mm_min_epu32(product, limit), product);
        const auto bits = static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(divides)));
        mask.words[i / 64] |= bits << (i % 64);
    }
}

bool supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1");
}

}  // namespace

const RuleKernel SSE41_KERNEL = {"sse4.1", supported, count_with<mark_dividing_odd_primes>};

#endif
