// Sixteen entries at a time in 512-bit vectors (AVX-512 BW for the 16-bit
// multiply-and-add), comparing straight into a mask register.
#include "rule/kernel_list.h"

#if COFACTOR_X86_KERNELS
#include <immintrin.h>

#include "rule/small_divisors.h"

namespace {

__attribute__((target("avx512f,avx512bw,popcnt,bmi"))) COFACTOR_INLINE __m512i load(const std::uint32_t* p) {
    return _mm512_load_si512(p);
}

__attribute__((target("avx512f,avx512bw,popcnt,bmi"))) void mark_dividing_entries(std::uint64_t n, const OddDivisorColumns& table,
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
            const __m512i residue = _mm512_add_epi32(limb0, _mm512_add_epi32(_mm512_madd_epi16(limbs12, load(table.fold_low + i)),
                                                                    _mm512_madd_epi16(limbs34, load(table.fold_high + i))));
            const __m512i product = _mm512_mullo_epi32(residue, load(table.inverse32 + i));
            const __mmask16 divides = _mm512_cmple_epu32_mask(product, load(table.limit32 + i));
            bits |= static_cast<std::uint64_t>(divides) << bit;
        }
        mask[word] = bits;
    }
}

// Past this many odd divisors to enumerate, testing every odd number is cheaper.
__attribute__((target("avx512f,avx512bw,popcnt,bmi"))) std::int32_t count(std::int64_t n) {
    return count_with<mark_dividing_entries, 16>(n);
}

bool supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("popcnt") &&
           __builtin_cpu_supports("bmi");
}

}  // namespace

const RuleKernel AVX512_KERNEL = {"avx512", supported, count};

#endif
