// The AVX-512 kernel with the fold done by two dot-product-and-accumulate
// instructions (AVX-512 VNNI) instead of two multiply-and-adds and two adds.
#include "rule/kernels_in_this_build.h"

#if COFACTOR_X86_KERNELS
#include <immintrin.h>

#include "rule/avx512_enumeration.h"
#include "rule/avx512_lanes.h"
#include "rule/small_divisors.h"

namespace cofactor_count {

#define AVX512_VNNI_FEATURES "avx512f,avx512bw,avx512vnni,popcnt,bmi"
#define AVX512_VNNI_TARGET __attribute__((target(AVX512_VNNI_FEATURES)))

namespace {

struct DotProductFold {
    AVX512_VNNI_TARGET static inline Avx512Vector fold(const Avx512Limbs& limbs, Avx512Vector low, Avx512Vector high) {
        const __m512i partial = _mm512_dpwssd_epi32(limbs.lowest.lanes, limbs.pair12.lanes, low.lanes);
        return {_mm512_dpwssd_epi32(partial, limbs.pair34.lanes, high.lanes)};
    }
};

AVX512_VNNI_TARGET void mark_dividing_entries(std::uint64_t n, const OddDivisorColumns& table, int count,
                                              std::uint64_t* mask) {
    mark_by_lanes<Avx512Lanes<DotProductFold>>(n, table, count, mask);
}

// Values tested together, sharing each load of the table.
constexpr int VALUES_A_PASS = 2;

AVX512_VNNI_TARGET void mark_dividing_entries_of_each(const std::uint64_t* n, const OddDivisorColumns& table, int count,
                                    std::uint64_t* const* masks) {
    mark_by_lanes<Avx512Lanes<DotProductFold>, VALUES_A_PASS>(n, table, count, masks);
}

AVX512_VNNI_TARGET std::int32_t count(std::int64_t n) {
    return count_with<mark_dividing_entries, EnumerateInOneVector>(n);
}

AVX512_VNNI_TARGET void count_many(std::span<const std::int64_t> values, std::int32_t* answers) {
    count_many_with<mark_dividing_entries, VALUES_A_PASS, mark_dividing_entries_of_each, EnumerateInOneVector>(values, answers);
}

}  // namespace

const RuleKernel AVX512_VNNI_KERNEL = {"avx512vnni", AVX512_VNNI_FEATURES, count, count_many};

}  // namespace cofactor_count

#endif
