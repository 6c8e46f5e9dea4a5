// Four entries at a time in 128-bit vectors (SSE4.1 for the 32-bit multiply
// and unsigned minimum).
#include "rule/kernel_list.h"

#if COFACTOR_X86_KERNELS
#include <immintrin.h>

#include "rule/small_divisors.h"

namespace {

__attribute__((target("sse4.1,popcnt"))) COFACTOR_INLINE __m128i load(const std::uint32_t* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("sse4.1,popcnt"))) void mark_dividing_entries(std::uint64_t n, const OddDivisorColumns& table,
                                                                     int count, std::uint64_t* mask) {
    // n's limbs, folded per entry as odd_prime_tables.h explains.
    const PackedLimbs limbs = pack_limbs(n);
    const __m128i limb0 = _mm_set1_epi32(limbs.lowest);
    const __m128i limbs12 = _mm_set1_epi32(limbs.pair12);
    const __m128i limbs34 = _mm_set1_epi32(limbs.pair34);
    for (int word = 0; word * 64 < count; ++word) {
        // Collected in a register and stored once per word.
        std::uint64_t bits = 0;
        for (int bit = 0; bit < 64 && word * 64 + bit < count; bit += 4) {
            const int i = word * 64 + bit;
            const __m128i residue = _mm_add_epi32(limb0, _mm_add_epi32(_mm_madd_epi16(limbs12, load(table.fold_low + i)),
                                                                    _mm_madd_epi16(limbs34, load(table.fold_high + i))));
            const __m128i product = _mm_mullo_epi32(residue, load(table.inverse32 + i));
            const __m128i divides = _mm_cmpeq_epi32(_mm_min_epu32(product, load(table.limit32 + i)), product);
            bits |= static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(divides))) << bit;
        }
        mask[word] = bits;
    }
}

// Past this many odd divisors to enumerate, testing every odd number is cheaper.
__attribute__((target("sse4.1,popcnt"))) std::int32_t count(std::int64_t n) {
    return count_with<mark_dividing_entries, 32>(n);
}

bool supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("popcnt");
}

}  // namespace

const RuleKernel SSE41_KERNEL = {"sse4.1", supported, count};

#endif
