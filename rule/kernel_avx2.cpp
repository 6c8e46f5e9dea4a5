// Eight entries at a time in 256-bit vectors.
#include "rule/kernels_in_this_build.h"

#if COFACTOR_X86_KERNELS
#include <immintrin.h>

#include "rule/small_divisors.h"

namespace cofactor_count {

// Counts by handing the shared search a divisibility test and a one-by-one enumeration. The test
// folds n into a residue per table entry, multiplies by the entry's inverse and compares with its
// limit. One macro feeds both the compiler target and the kernel's feature list, so the CPU check
// covers the instructions enabled here.
#define AVX2_FEATURES "avx2,popcnt,bmi"
#define AVX2_TARGET __attribute__((target(AVX2_FEATURES)))

namespace {

// Odd divisors enumerated before sweeping all odd numbers instead: flat from 24 to 96, slower at 16.
constexpr int AVX2_ENUMERATION_LIMIT = 24;

struct Avx2Lanes {
    static constexpr int WIDTH = 8;
    struct Vector {
        __m256i lanes;
    };
    struct Limbs {
        Vector lowest, pair12, pair34;
    };

    // The load faults unless p is 32-byte aligned; columns are alignas(64) and eight entries fill
    // 32 bytes, so steps of WIDTH keep this.
    AVX2_TARGET static inline __m256i load(const std::uint32_t* p) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
    }
    AVX2_TARGET static inline Limbs broadcast(PackedLimbs limbs) {
        return {{_mm256_set1_epi32(limbs.lowest)}, {_mm256_set1_epi32(limbs.pair12)},
                {_mm256_set1_epi32(limbs.pair34)}};
    }
    AVX2_TARGET static inline Vector fold(const Limbs& limbs, const std::uint32_t* low, const std::uint32_t* high) {
        return {_mm256_add_epi32(limbs.lowest.lanes, _mm256_add_epi32(_mm256_madd_epi16(limbs.pair12.lanes, load(low)),
                                                                      _mm256_madd_epi16(limbs.pair34.lanes, load(high))))};
    }
    // Keeps the low 32 bits, the product mod 2^32. For divisor 3 (inverse 0xAAAAAAAB, limit
    // 0x55555555), residue 9 gives 3 and passes; residue 10 gives 0xAAAAAAAE and fails.
    AVX2_TARGET static inline Vector multiply(Vector residue, const std::uint32_t* inverse) {
        return {_mm256_mullo_epi32(residue.lanes, load(inverse))};
    }
    // No unsigned compare before AVX-512: x <= limit exactly when min(x, limit) == x.
    AVX2_TARGET static inline std::uint64_t divides_mask(Vector product, const std::uint32_t* limit) {
        const __m256i divides = _mm256_cmpeq_epi32(_mm256_min_epu32(product.lanes, load(limit)), product.lanes);
        // Each lane is all ones or zeros, so its sign bit is the answer; lane j lands in bit j.
        return static_cast<std::uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(divides)));
    }
};

AVX2_TARGET void mark_dividing_entries(std::uint64_t n, const OddDivisorColumns& table, int count,
                                       std::uint64_t* mask) {
    mark_by_lanes<Avx2Lanes>(n, table, count, mask);
}

// Flattened: GCC otherwise keeps the test of the entries out of line, a
// call for the primes and one for the sweep (AVX2: 8 % more instructions).
AVX2_TARGET __attribute__((flatten)) std::int32_t count(std::int64_t n) {
    return count_with<mark_dividing_entries, EnumerateOneByOne<AVX2_ENUMERATION_LIMIT>>(n);
}

}  // namespace

const RuleKernel AVX2_KERNEL = {"avx2", AVX2_FEATURES, count};

}  // namespace cofactor_count

#endif
