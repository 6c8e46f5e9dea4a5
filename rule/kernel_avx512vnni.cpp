// The AVX-512 kernel with the fold done by two dot-product-and-accumulate
// instructions (AVX-512 VNNI) instead of two multiply-and-adds and two adds.
#include "rule/kernels_in_this_build.h"

#if COFACTOR_X86_KERNELS
#include <immintrin.h>

#include "rule/avx512_enumeration.h"
#include "rule/avx512_lanes.h"
#include "rule/small_divisors.h"

namespace cofactor_count {

// Plugs a dot-product fold into the same lane type and enumeration as the plain AVX-512 kernel, so
// the answers agree. Only the fold needs the extra VNNI feature, yet the whole count is built for
// it so that the test can be inlined.
#define AVX512_VNNI_FEATURES "avx512f,avx512bw,avx512vnni,popcnt,bmi"
#define AVX512_VNNI_TARGET __attribute__((target(AVX512_VNNI_FEATURES)))

namespace {

struct DotProductFold {
    AVX512_VNNI_TARGET static inline Avx512Vector fold(const Avx512Limbs& limbs, const std::uint32_t* low,
                                                       const std::uint32_t* high) {
        // The lowest limb seeds the accumulator, which saves the separate adds. For divisor 3 the
        // constants are 2, 1, 2, 1, so limbs 5, 1, 2, 3, 4 give 9 here and 19 after the second
        // step.
        const __m512i partial = _mm512_dpwssd_epi32(limbs.lowest.lanes, limbs.pair12.lanes, avx512_load(low));
        return {_mm512_dpwssd_epi32(partial, limbs.pair34.lanes, avx512_load(high))};
    }
};

AVX512_VNNI_TARGET void mark_dividing_entries(std::uint64_t n, const OddDivisorColumns& table, int count,
                                              std::uint64_t* mask) {
    mark_by_lanes<Avx512Lanes<DotProductFold>>(n, table, count, mask);
}

AVX512_VNNI_TARGET std::int32_t count(std::int64_t n) {
    return count_with<mark_dividing_entries, EnumerateInOneVector>(n);
}

}  // namespace

const RuleKernel AVX512_VNNI_KERNEL = {"avx512vnni", AVX512_VNNI_FEATURES, count};

}  // namespace cofactor_count

#endif
