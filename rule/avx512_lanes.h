// The lane operations the AVX-512 kernels share: sixteen entries at a time in
// 512-bit vectors, comparing straight into a mask register. The kernels differ
// only in how they fold a value's limbs with the table's columns, the one
// step AVX-512 VNNI does in fewer instructions, so each gives its own `fold`.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "rule/small_divisors.h"

namespace cofactor_count {

// A subset of every AVX-512 kernel's features, so that these inline into
// each kernel's own functions.
#define AVX512_LANES_FEATURES "avx512f,avx512bw"
#define AVX512_LANES_TARGET __attribute__((target(AVX512_LANES_FEATURES)))

struct Avx512Vector {
    __m512i lanes;
};

struct Avx512Limbs {
    Avx512Vector lowest, pair12, pair34;
};

// The table's columns are 64-byte aligned and padded to whole vectors.
// Static, as if written in each kernel's file: GCC then inlines each
// kernel's mark_dividing_entries into its count, as it did when the lanes
// were each kernel's own.
AVX512_LANES_TARGET static inline __m512i avx512_load(const std::uint32_t* p) { return _mm512_load_si512(p); }

// What mark_by_lanes asks for, with `Fold` giving
//   static Avx512Vector fold(const Avx512Limbs&, const std::uint32_t* low, const std::uint32_t* high)
// under its kernel's own target attribute: inherited, not wrapped, so that a
// fold needing more features than these still inlines into its kernel.
template <typename Fold>
struct Avx512Lanes : Fold {
    static constexpr int WIDTH = 16;
    using Vector = Avx512Vector;
    using Limbs = Avx512Limbs;

    AVX512_LANES_TARGET static inline Limbs broadcast(PackedLimbs limbs) {
        return {{_mm512_set1_epi32(limbs.lowest)}, {_mm512_set1_epi32(limbs.pair12)},
                {_mm512_set1_epi32(limbs.pair34)}};
    }
    AVX512_LANES_TARGET static inline Vector multiply(Vector residue, const std::uint32_t* inverse) {
        return {_mm512_mullo_epi32(residue.lanes, avx512_load(inverse))};
    }
    AVX512_LANES_TARGET static inline std::uint64_t divides_mask(Vector product, const std::uint32_t* limit) {
        return _mm512_cmple_epu32_mask(product.lanes, avx512_load(limit));
    }
};

}  // namespace cofactor_count
