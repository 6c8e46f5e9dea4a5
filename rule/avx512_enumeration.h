// The enumeration of the AVX-512 kernels: all odd divisors found so far sit
// in the lanes of one 512-bit register, and each prime factor multiplies
// every one of them at once. Done one divisor at a time, the number of
// divisors, different for every value, ends each loop over them in a
// mispredicted branch, and these were half of the rule's time; here the
// only loops left are over the prime factors and their powers.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "rule/small_divisors.h"

namespace cofactor_count {

// A subset of every AVX-512 kernel's features, so that this inlines into them.
#define AVX512_ENUMERATION_FEATURES "avx512f,popcnt,bmi"
#define AVX512_ENUMERATION_TARGET __attribute__((target(AVX512_ENUMERATION_FEATURES)))

struct EnumerateInOneVector {
    static constexpr int LIMIT = 16;
    // Every prime found is a lane multiplier: the larger ones cost it no
    // loop over divisors, and their pairing apart was slower here.
    static constexpr bool ENUMERATES_LARGE_PRIMES = true;

    AVX512_ENUMERATION_TARGET static inline std::int32_t count(std::uint64_t n, const PrimeMask& primes,
                                                               std::uint32_t limit, int twos) {
        const __m512i bound = _mm512_set1_epi32(static_cast<int>(limit));
        const __m512i one = _mm512_set1_epi32(1);
        // The odd divisors up to the limit found so far fill the lowest
        // lanes, the divisor 1 to begin with; the lanes above are 0. So the
        // free lanes are the zero ones, and a product of a zero lane, 0,
        // fails the test product - 1 < limit: the divisors' vector carries
        // its own count, and each prime's step goes from vector to vector
        // with no trip through a general register. The count kept beside it
        // only says, at the end, whether the lanes ran out.
        __m512i divisors = _mm512_maskz_mov_epi32(1, one);
        int found = 1;
        for (int word = 0; word < static_cast<int>(PrimeMask::WORDS); ++word) {
            for (std::uint64_t bits = primes.words[word]; bits != 0; bits &= bits - 1) {
                const int index = word * 64 + std::countr_zero(bits);
                const __m512i p = _mm512_set1_epi32(ODD_PRIMES.divisor[index]);
                const std::uint64_t inverse = ODD_PRIMES.inverse64[index];
                std::uint64_t rest = n * inverse;
                // p times the divisors found before p, then p times those
                // new ones while a higher power of p divides n.
                __m512i newest = divisors;
                for (;;) {
                    // Below 2000 * 2000: no overflow.
                    const __m512i products = _mm512_mullo_epi32(newest, p);
                    const __mmask16 kept = _mm512_cmplt_epu32_mask(_mm512_sub_epi32(products, one), bound);
                    found += std::popcount(static_cast<unsigned>(kept));
                    // Into the free lanes, in order; with more than fit the
                    // count is past LIMIT, and the vector no longer matters.
                    newest = _mm512_maskz_compress_epi32(kept, products);
                    divisors = _mm512_mask_expand_epi32(divisors, _mm512_testn_epi32_mask(divisors, divisors), newest);
                    if (kept == 0 || rest * inverse > ODD_PRIMES.limit64[index]) break;
                    rest *= inverse;
                }
            }
        }
        if (found > LIMIT) return TOO_MANY_DIVISORS;
        return sum_of_doublings(divisors, static_cast<__mmask16>((1U << found) - 1), limit, twos);
    }

  private:
    // Every lane. The intrinsics below are the zero-masking forms under this
    // mask: the plain forms start from an "undefined" vector that GCC 12
    // warns about once inlined (-Wmaybe-uninitialized); the instructions are
    // the same.
    static constexpr __mmask16 EVERY_LANE = 0xFFFF;

    // doublings_within for every lane in `lanes`, added up: with lg the
    // floor of log2, d * 2^a <= limit for a up to lg(limit) - lg(d), or one
    // less when d shifted that far exceeds the limit.
    AVX512_ENUMERATION_TARGET static inline std::int32_t sum_of_doublings(__m512i divisors, __mmask16 lanes,
                                                                          std::uint32_t limit, int twos) {
        const __m512i bound = _mm512_set1_epi32(static_cast<int>(limit));
        const __m512i shift =
            _mm512_sub_epi32(_mm512_set1_epi32(static_cast<int>(std::bit_width(limit)) - 1), floor_log2(divisors));
        const __mmask16 too_far =
            _mm512_cmpgt_epu32_mask(_mm512_maskz_sllv_epi32(EVERY_LANE, divisors, shift), bound);
        const __m512i doublings = _mm512_mask_sub_epi32(shift, too_far, shift, _mm512_set1_epi32(1));
        const __m512i each = _mm512_maskz_add_epi32(
            lanes, _mm512_maskz_min_epi32(EVERY_LANE, doublings, _mm512_set1_epi32(twos)), _mm512_set1_epi32(1));
        // Sixteen lanes to eight, four, then two halves of the sum.
        const __m256i eight = _mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xFF, each, 0),
                                               _mm512_maskz_extracti64x4_epi64(0xFF, each, 1));
        const __m128i four = _mm_add_epi32(_mm256_castsi256_si128(eight), _mm256_extracti128_si256(eight, 1));
        const __m128i two = _mm_add_epi32(four, _mm_unpackhi_epi64(four, four));
        return _mm_cvtsi128_si32(two) + _mm_extract_epi32(two, 1);
    }

    // Exact for values below 2^24, as the float's exponent.
    AVX512_ENUMERATION_TARGET static inline __m512i floor_log2(__m512i values) {
        const __m512i bits = _mm512_castps_si512(_mm512_maskz_cvtepu32_ps(EVERY_LANE, values));
        return _mm512_sub_epi32(_mm512_maskz_srli_epi32(EVERY_LANE, bits, 23), _mm512_set1_epi32(127));
    }
};

}  // namespace cofactor_count
