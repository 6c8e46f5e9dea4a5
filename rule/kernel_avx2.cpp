// Eight entries at a time in 256-bit vectors.
#include "rule/kernel_list.h"

#if COFACTOR_X86_KERNELS
#include <immintrin.h>

#include "rule/small_divisors.h"

namespace {

__attribute__((target("avx2,popcnt,bmi"))) COFACTOR_INLINE __m256i load(const std::uint32_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2,popcnt,bmi"))) void mark_dividing_entries(std::uint64_t n, const OddDivisorColumns& table,
                                                                     int count, std::uint64_t* mask) {
    // n's limbs, folded per entry as odd_prime_tables.h explains.
    const PackedLimbs limbs = pack_limbs(n);
    const __m256i limb0 = _mm256_set1_epi32(limbs.lowest);
    const __m256i limbs12 = _mm256_set1_epi32(limbs.pair12);
    const __m256i limbs34 = _mm256_set1_epi32(limbs.pair34);
    for (int word = 0; word * 64 < count; ++word) {
        // Collected in a register and stored once per word.
        std::uint64_t bits = 0;
        for (int bit = 0; bit < 64 && word * 64 + bit < count; bit += 8) {
            const int i = word * 64 + bit;
            const __m256i residue = _mm256_add_epi32(limb0, _mm256_add_epi32(_mm256_madd_epi16(limbs12, load(table.fold_low + i)),
                                                                    _mm256_madd_epi16(limbs34, load(table.fold_high + i))));
            const __m256i product = _mm256_mullo_epi32(residue, load(table.inverse32 + i));
            const __m256i divides = _mm256_cmpeq_epi32(_mm256_min_epu32(product, load(table.limit32 + i)), product);
            bits |= static_cast<std::uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(divides))) << bit;
        }
        mask[word] = bits;
    }
}

// Past this many odd divisors to enumerate, testing every odd number is cheaper.
__attribute__((target("avx2,popcnt,bmi"))) std::int32_t count(std::int64_t n) {
    return count_with<mark_dividing_entries, 24>(n);
}

bool supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
}

}  // namespace

const RuleKernel AVX2_KERNEL = {"avx2", supported, count};

#endif
