// Plain values in AVX-512 (BW and VL): 64 bytes classified in a handful of
// instructions, and each value's digits loaded under a mask, so that the
// bytes before them read as zeros and cannot fault, and converted in one
// 256-bit vector whatever their number, with no branch on it.
#include "driver/plain_values.h"

#if COFACTOR_PLAIN_AVX512
#include <immintrin.h>

#include <algorithm>

#define AVX512_READING_FEATURES "avx512f,avx512bw,avx512vl,bmi,bmi2"
#define AVX512_READING_TARGET __attribute__((target(AVX512_READING_FEATURES)))

namespace {

AVX512_READING_TARGET inline ByteClasses classify_sixty_four(const char* bytes) {
    const __m512i chunk = _mm512_loadu_si512(bytes);
    const __mmask64 digit =
        _mm512_cmplt_epu8_mask(_mm512_sub_epi8(chunk, _mm512_set1_epi8('0')), _mm512_set1_epi8(10));
    // \t, \n, \v, \f and \r are the five bytes from \t.
    const __mmask64 space =
        _kor_mask64(_mm512_cmpeq_epi8_mask(chunk, _mm512_set1_epi8(' ')),
                    _mm512_cmplt_epu8_mask(_mm512_sub_epi8(chunk, _mm512_set1_epi8('\t')), _mm512_set1_epi8(5)));
    const __mmask64 minus = _mm512_cmpeq_epi8_mask(chunk, _mm512_set1_epi8('-'));
    const __mmask64 sign = _kor_mask64(minus, _mm512_cmpeq_epi8_mask(chunk, _mm512_set1_epi8('+')));
    return {_cvtmask64_u64(space), _cvtmask64_u64(digit), _cvtmask64_u64(sign), _cvtmask64_u64(minus)};
}

// The value of the `digits` digits (1 to 19) that end just before `stop`.
// The 32 bytes before `stop` are loaded with only the digits' lanes on, the
// others zero, as leading zeros; then neighbours are combined pairwise,
// 1+1, 2+2, 4+4 and 8+8 digits, leaving the high and the low sixteen.
AVX512_READING_TARGET inline std::uint64_t digits_before(const char* stop, int digits) {
    const __mmask32 lanes = _cvtu32_mask32(~std::uint32_t{0} << (32 - digits));
    // The address may lie before the bytes (masked-off lanes are never read),
    // so it is formed as a number, not by pointer arithmetic.
    const auto* window = reinterpret_cast<const void*>(  // NOLINT(performance-no-int-to-ptr): as said above
        reinterpret_cast<std::uintptr_t>(stop) - 32);
    const __m256i values = _mm256_and_si256(_mm256_maskz_loadu_epi8(lanes, window), _mm256_set1_epi8(0x0F));
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi16(1 << 8 | 10));
    const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(1 << 16 | 100));
    const __m256i eights = _mm256_madd_epi16(_mm256_packus_epi32(quads, quads), _mm256_set1_epi32(1 << 16 | 10000));
    // Per 128-bit half: the first eight digits times 10^8, plus the next eight.
    const __m256i sixteens =
        _mm256_add_epi64(_mm256_mul_epu32(eights, _mm256_set1_epi64x(100'000'000)), _mm256_srli_epi64(eights, 32));
    const auto high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(sixteens)));
    const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_extracti128_si256(sixteens, 1)));
    return high * 10'000'000'000'000'000 + low;
}

struct Avx512Reading {
    AVX512_READING_TARGET static inline ByteClasses classify(const char* bytes) { return classify_sixty_four(bytes); }
    AVX512_READING_TARGET static inline std::uint64_t magnitude(const char* window, const PlainValueSpot& spot) {
        return digits_before(window + spot.stop, spot.stop - spot.start);
    }
};

}  // namespace

bool avx512_plain_values_supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}

AVX512_READING_TARGET PlainValuesRead scan_plain_values_avx512(std::string_view bytes, std::int64_t* values,
                                                              std::size_t max) {
    return scan_plain_values_with<Avx512Reading>(bytes, values, max);
}

#endif
