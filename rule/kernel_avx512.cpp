// Sixteen primes at a time in 512-bit vectors (AVX-512 BW for the 16-bit
// multiply-and-add), comparing straight into a mask register.
#include "rule/kernel_list.h"

#if COFACTOR_X86_KERNELS
#include <immintrin.h>

#include "rule/small_divisors.h"

namespace {

__attribute__((target("avx512f,avx512bw"))) void mark_dividing_odd_primes(std::uint64_t n, int prime_count,
                                                                          PrimeMask& mask) {
    // The 15-bit limbs of n, folded per prime as odd_prime_tables.h explains.
    const __m512i limb0 = _mm512_set1_epi32(static_cast<int>(n & 0x7FFF));
    const __m512i limbs12 = _mm512_set1_epi32(static_cast<int>(((n >> 15) & 0x7FFF) | ((n >> 30) & 0x7FFF) << 16));
    const __m512i limbs34 = _mm512_set1_epi32(static_cast<int>(((n >> 45) & 0x7FFF) | (n >> 60) << 16));
    for (int i = 0; i < prime_count; i += 16) {
        const __m512i residue =
            _mm512_add_epi32(limb0, _mm512_add_epi32(_mm512_madd_epi16(limbs12, _mm512_load_si512(ODD_PRIMES.fold_low + i)),
                                                     _mm512_madd_epi16(limbs34, _mm512_load_si512(ODD_PRIMES.fold_high + i))));
        const __m512i product = _mm512_mullo_epi32(residue, _mm512_load_si512(ODD_PRIMES.inverse32 + i));
        const __mmask16 divides = _mm512_cmple_epu32_mask(product, _mm512_load_si512(ODD_PRIMES.limit32 + i));
        mask.words[i / 64] |= static_cast<std::uint64_t>(divides) << (i % 64);
    }
}

bool supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

}  // namespace

const RuleKernel AVX512_KERNEL = {"avx512", supported, count_with<mark_dividing_odd_primes>};

#endif
