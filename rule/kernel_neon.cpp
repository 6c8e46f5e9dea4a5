// Sixteen entries at a time in four 128-bit NEON vectors (64-bit Arm). NEON
// is part of every 64-bit Arm core, so its functions need no target
// attribute; the kernel still names the feature, so the same check as
// everywhere decides whether it runs.
#include "rule/kernels_in_this_build.h"

#if COFACTOR_AARCH64_KERNELS
#include <arm_neon.h>

#include "rule/small_divisors.h"

namespace cofactor_count {

#define NEON_FEATURES "simd"

namespace {

// Odd divisors enumerated before sweeping all odd numbers instead. Not
// measured on an Arm core (none at hand): the value of the other kernel with
// 128-bit vectors, SSE4.1, whose width and per-entry cost are nearest.
constexpr int NEON_ENUMERATION_LIMIT = 32;

struct NeonLanes {
    // Four registers a step: one multi-register load per column, and one
    // narrowing of the comparisons to a 16-bit mask instead of four
    // separate extractions, since NEON has no instruction gathering lane
    // signs into bits.
    static constexpr int WIDTH = 16;
    struct Vector {
        uint32x4x4_t lanes;
    };
    struct Limbs {
        uint32x4_t lowest;
        uint16x8_t pair12, pair34;
    };

    static inline uint32x4x4_t load(const std::uint32_t* p) { return vld1q_u32_x4(p); }
    static inline Limbs broadcast(PackedLimbs limbs) {
        return {vdupq_n_u32(static_cast<std::uint32_t>(limbs.lowest)),
                vreinterpretq_u16_u32(vdupq_n_u32(static_cast<std::uint32_t>(limbs.pair12))),
                vreinterpretq_u16_u32(vdupq_n_u32(static_cast<std::uint32_t>(limbs.pair34)))};
    }
    // Four entries: the 16-bit products of a limb pair with the entry's
    // constant pair, widened, summed pairwise into the entry's lane. The
    // limbs are below 2^15 and the constants below 2^11, so unsigned 16-bit
    // multiplies give the same as the x86 kernels' signed ones.
    static inline uint32x4_t fold_four(const Limbs& limbs, uint32x4_t low, uint32x4_t high) {
        const uint16x8_t low16 = vreinterpretq_u16_u32(low);
        const uint16x8_t high16 = vreinterpretq_u16_u32(high);
        uint32x4_t first_two = vmull_u16(vget_low_u16(limbs.pair12), vget_low_u16(low16));
        first_two = vmlal_u16(first_two, vget_low_u16(limbs.pair34), vget_low_u16(high16));
        uint32x4_t last_two = vmull_high_u16(limbs.pair12, low16);
        last_two = vmlal_high_u16(last_two, limbs.pair34, high16);
        return vaddq_u32(vpaddq_u32(first_two, last_two), limbs.lowest);
    }
    static inline Vector fold(const Limbs& limbs, const std::uint32_t* low, const std::uint32_t* high) {
        const uint32x4x4_t lows = load(low);
        const uint32x4x4_t highs = load(high);
        return {{{fold_four(limbs, lows.val[0], highs.val[0]), fold_four(limbs, lows.val[1], highs.val[1]),
                  fold_four(limbs, lows.val[2], highs.val[2]), fold_four(limbs, lows.val[3], highs.val[3])}}};
    }
    static inline Vector multiply(Vector residue, const std::uint32_t* inverse) {
        const uint32x4x4_t inverses = load(inverse);
        for (int i = 0; i < 4; ++i) residue.lanes.val[i] = vmulq_u32(residue.lanes.val[i], inverses.val[i]);
        return residue;
    }
    static inline std::uint64_t divides_mask(Vector product, const std::uint32_t* limit) {
        const uint32x4x4_t limits = load(limit);
        uint16x8_t halves[2];
        for (int i = 0; i < 2; ++i) {
            // All ones or all zeros per lane, so any half or byte of a lane is the whole answer.
            const uint32x4_t even = vcleq_u32(product.lanes.val[2 * i], limits.val[2 * i]);
            const uint32x4_t odd = vcleq_u32(product.lanes.val[2 * i + 1], limits.val[2 * i + 1]);
            halves[i] = vuzp1q_u16(vreinterpretq_u16_u32(even), vreinterpretq_u16_u32(odd));
        }
        const uint8x16_t bytes = vuzp1q_u8(vreinterpretq_u8_u16(halves[0]), vreinterpretq_u8_u16(halves[1]));
        // Byte j keeps bit j % 8; three pairwise additions of distinct bits
        // gather bytes 0-7 into the first byte and 8-15 into the second.
        constexpr std::uint8_t weight_values[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
        uint8x16_t bits = vandq_u8(bytes, vld1q_u8(weight_values));
        bits = vpaddq_u8(bits, bits);
        bits = vpaddq_u8(bits, bits);
        bits = vpaddq_u8(bits, bits);
        return vgetq_lane_u16(vreinterpretq_u16_u8(bits), 0);
    }
};

void mark_dividing_entries(std::uint64_t n, const OddDivisorColumns& table, int count, std::uint64_t* mask) {
    mark_by_lanes<NeonLanes>(n, table, count, mask);
}

std::int32_t count(std::int64_t n) {
    return count_with<mark_dividing_entries, EnumerateOneByOne<NEON_ENUMERATION_LIMIT>>(n);
}

}  // namespace

const RuleKernel NEON_KERNEL = {"neon", NEON_FEATURES, count};

}  // namespace cofactor_count

#endif
