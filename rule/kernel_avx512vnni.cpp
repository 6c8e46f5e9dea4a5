// The AVX-512 kernel with the fold done by two dot-product-and-accumulate
// instructions (AVX-512 VNNI) instead of two multiply-and-adds and two adds.
#include "rule/kernel_list.h"

#if COFACTOR_X86_KERNELS
#include <immintrin.h>

#include "rule/small_divisors.h"

namespace {

__attribute__((target("avx512f,avx512bw,avx512vnni,popcnt,bmi"))) COFACTOR_INLINE __m512i load(const std::uint32_t* p) {
    return _mm512_load_si512(p);
}

__attribute__((target("avx512f,avx512bw,avx512vnni,popcnt,bmi"))) void mark_dividing_entries(std::uint64_t n, const OddDivisorColumns& table,
                                                                     int count, std::uint64_t* mask) {
    // n's limbs, folded per entry as odd_prime_tables.h explains.
    const PackedLimbs limbs = pack_limbs(n);
    const __m512i limb0 = _mm512_set1_epi32(limbs.lowest);
    const __m512i limbs12 = _mm512_set1_epi32(limbs.pair12);
    const __m512i limbs34 = _mm512_set1_epi32(limbs.pair34);
    for (int word = 0; word * 64 < count; ++word) {
        // Collected in a register and stored once per word.
        std::uint64_t bits = 0;
        for (int bit = 0; bit < 64 && word * 64 + bit < count; bit += 16) {
            const int i = word * 64 + bit;
            const __m512i partial = _mm512_dpwssd_epi32(limb0, limbs12, load(table.fold_low + i));
            const __m512i residue = _mm512_dpwssd_epi32(partial, limbs34, load(table.fold_high + i));
            const __m512i product = _mm512_mullo_epi32(residue, load(table.inverse32 + i));
            const __mmask16 divides = _mm512_cmple_epu32_mask(product, load(table.limit32 + i));
            bits |= static_cast<std::uint64_t>(divides) << bit;
        }
        mask[word] = bits;
    }
}

// Past this many odd divisors to enumerate, testing every odd number is cheaper.
__attribute__((target("avx512f,avx512bw,avx512vnni,popcnt,bmi"))) std::int32_t count(std::int64_t n) {
    return count_with<mark_dividing_entries, 16>(n);
}

bool supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vnni") && __builtin_cpu_supports("popcnt") &&
           __builtin_cpu_supports("bmi");
}

}  // namespace

const RuleKernel AVX512_VNNI_KERNEL = {"avx512vnni", supported, count};

#endif
