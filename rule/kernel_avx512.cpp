// Sixteen entries at a time in 512-bit vectors (AVX-512 BW for the 16-bit
// multiply-and-add).
#include "rule/kernels_in_this_build.h"

#if COFACTOR_X86_KERNELS
#include <immintrin.h>

#include "rule/avx512_enumeration.h"
#include "rule/avx512_lanes.h"
#include "rule/small_divisors.h"

namespace cofactor_count {

// Supplies the fold step to the shared AVX-512 lane type, whose test then serves both the prime
// pass and the sweep over odd numbers. The enumeration between them is the one-vector kind.
// Running count on a CPU lacking a listed feature can hit an illegal instruction.
#define AVX512_FEATURES "avx512f,avx512bw,popcnt,bmi"
#define AVX512_TARGET __attribute__((target(AVX512_FEATURES)))

namespace {

struct MultiplyAddFold {
    AVX512_TARGET static inline Avx512Vector fold(const Avx512Limbs& limbs, const std::uint32_t* low,
                                                  const std::uint32_t* high) {
        // The 16-bit multiplies are signed, so limbs must stay below 2^15; with constants below
        // 2^11 the sum stays under 2^29.
        return {_mm512_add_epi32(limbs.lowest.lanes,
                                 _mm512_add_epi32(_mm512_madd_epi16(limbs.pair12.lanes, avx512_load(low)),
                                                  _mm512_madd_epi16(limbs.pair34.lanes, avx512_load(high))))};
    }
};

AVX512_TARGET void mark_dividing_entries(std::uint64_t n, const OddDivisorColumns& table, int count,
                                         std::uint64_t* mask) {
    mark_by_lanes<Avx512Lanes<MultiplyAddFold>>(n, table, count, mask);
}

AVX512_TARGET std::int32_t count(std::int64_t n) {
    return count_with<mark_dividing_entries, EnumerateInOneVector>(n);
}

}  // namespace

const RuleKernel AVX512_KERNEL = {"avx512", AVX512_FEATURES, count};

}  // namespace cofactor_count

#endif
