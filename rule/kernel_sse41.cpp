// Four entries at a time in 128-bit vectors (SSE4.1 for the 32-bit multiply
// and unsigned minimum).
#include "rule/kernels_in_this_build.h"

#if COFACTOR_X86_KERNELS
#include <immintrin.h>

#include "rule/small_divisors.h"

namespace cofactor_count {

#define SSE41_FEATURES "sse4.1,popcnt"
#define SSE41_TARGET __attribute__((target(SSE41_FEATURES)))

namespace {

// Odd divisors enumerated before sweeping all odd numbers instead: flat from 32 to 96, slower below 24.
constexpr int SSE41_ENUMERATION_LIMIT = 32;

struct Sse41Lanes {
    static constexpr int WIDTH = 4;
    struct Vector {
        __m128i lanes;
    };
    struct Limbs {
        Vector lowest, pair12, pair34;
    };

    SSE41_TARGET static inline __m128i load(const std::uint32_t* p) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    }
    SSE41_TARGET static inline Limbs broadcast(PackedLimbs limbs) {
        return {{_mm_set1_epi32(limbs.lowest)}, {_mm_set1_epi32(limbs.pair12)}, {_mm_set1_epi32(limbs.pair34)}};
    }
    SSE41_TARGET static inline Vector fold(const Limbs& limbs, const std::uint32_t* low, const std::uint32_t* high) {
        return {_mm_add_epi32(limbs.lowest.lanes, _mm_add_epi32(_mm_madd_epi16(limbs.pair12.lanes, load(low)),
                                                                _mm_madd_epi16(limbs.pair34.lanes, load(high))))};
    }
    SSE41_TARGET static inline Vector multiply(Vector residue, const std::uint32_t* inverse) {
        return {_mm_mullo_epi32(residue.lanes, load(inverse))};
    }
    // No unsigned compare before AVX-512: x <= limit exactly when min(x, limit) == x.
    SSE41_TARGET static inline std::uint64_t divides_mask(Vector product, const std::uint32_t* limit) {
        const __m128i divides = _mm_cmpeq_epi32(_mm_min_epu32(product.lanes, load(limit)), product.lanes);
        return static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(divides)));
    }
};

SSE41_TARGET void mark_dividing_entries(std::uint64_t n, const OddDivisorColumns& table, int count,
                                        std::uint64_t* mask) {
    mark_by_lanes<Sse41Lanes>(n, table, count, mask);
}

// Flattened: GCC otherwise keeps the test of the entries out of line, a
// call for the primes and one for the sweep.
SSE41_TARGET __attribute__((flatten)) std::int32_t count(std::int64_t n) {
    return count_with<mark_dividing_entries, EnumerateOneByOne<SSE41_ENUMERATION_LIMIT>>(n);
}

}  // namespace

const RuleKernel SSE41_KERNEL = {"sse4.1", SSE41_FEATURES, count};

}  // namespace cofactor_count

#endif
