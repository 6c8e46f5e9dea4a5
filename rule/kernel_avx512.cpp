// Sixteen entries at a time in 512-bit vectors (AVX-512 BW for the 16-bit
// multiply-and-add), comparing straight into a mask register.
#include "rule/kernel_list.h"

#if COFACTOR_X86_KERNELS
#include <immintrin.h>

#include "rule/avx512_enumeration.h"
#include "rule/cpu_features.h"
#include "rule/small_divisors.h"

#define AVX512_FEATURES "avx512f,avx512bw,popcnt,bmi"
#define AVX512_TARGET __attribute__((target(AVX512_FEATURES)))

namespace {

struct Avx512Lanes {
    static constexpr int WIDTH = 16;
    struct Vector {
        __m512i lanes;
    };
    struct Limbs {
        Vector lowest, pair12, pair34;
    };

    AVX512_TARGET static inline __m512i load(const std::uint32_t* p) { return _mm512_load_si512(p); }
    AVX512_TARGET static inline Limbs broadcast(PackedLimbs limbs) {
        return {{_mm512_set1_epi32(limbs.lowest)}, {_mm512_set1_epi32(limbs.pair12)},
                {_mm512_set1_epi32(limbs.pair34)}};
    }
    AVX512_TARGET static inline Vector fold(const Limbs& limbs, const std::uint32_t* low, const std::uint32_t* high) {
        return {_mm512_add_epi32(limbs.lowest.lanes, _mm512_add_epi32(_mm512_madd_epi16(limbs.pair12.lanes, load(low)),
                                                                      _mm512_madd_epi16(limbs.pair34.lanes, load(high))))};
    }
    AVX512_TARGET static inline Vector multiply(Vector residue, const std::uint32_t* inverse) {
        return {_mm512_mullo_epi32(residue.lanes, load(inverse))};
    }
    AVX512_TARGET static inline std::uint64_t divides_mask(Vector product, const std::uint32_t* limit) {
        return _mm512_cmple_epu32_mask(product.lanes, load(limit));
    }
};

AVX512_TARGET void mark_dividing_entries(std::uint64_t n, const OddDivisorColumns& table, int count,
                                         std::uint64_t* mask) {
    mark_by_lanes<Avx512Lanes>(n, table, count, mask);
}

AVX512_TARGET std::int32_t count(std::int64_t n) {
    return count_with<mark_dividing_entries, EnumerateInOneVector>(n);
}

bool supported() { return cpu_supports_all(AVX512_FEATURES); }

}  // namespace

const RuleKernel AVX512_KERNEL = {"avx512", AVX512_FEATURES, supported, count};

#endif
