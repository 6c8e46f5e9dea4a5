// Plain values in AVX-512: 64 bytes classified in a handful of
// instructions. With BW and VL, each value's digits loaded under a mask, so
// that the bytes before them read as zeros and cannot fault, and converted
// in one 256-bit vector whatever their number, with no branch on it; with
// VBMI and VBMI2 as well, eight values converted together.
#include "driver/reading/plain_values.h"

#if COFACTOR_PLAIN_AVX512
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>

#define AVX512_READING_FEATURES "avx512f,avx512bw,avx512vl,bmi,bmi2"
#define AVX512_READING_TARGET __attribute__((target(AVX512_READING_FEATURES)))

namespace {

// A constant's value hidden from the optimizer, so that it stays in a
// register through a scanner's loop: known, GCC made each byte constant
// again on every turn, a move and a broadcast from a general register.
AVX512_READING_TARGET inline __m512i held(__m512i constant) {
    asm("" : "+v"(constant));
    return constant;
}

// The bytes a window is compared with, set up once a scan.
struct ByteClassConstants {
    AVX512_READING_TARGET ByteClassConstants()
        : zero_digit(held(_mm512_set1_epi8('0'))),
          ten(held(_mm512_set1_epi8(10))),
          blank(held(_mm512_set1_epi8(' '))),
          tab(held(_mm512_set1_epi8('\t'))),
          five(held(_mm512_set1_epi8(5))),
          minus(held(_mm512_set1_epi8('-'))),
          plus(held(_mm512_set1_epi8('+'))) {}
    __m512i zero_digit, ten, blank, tab, five, minus, plus;

    AVX512_READING_TARGET ByteClasses classify(const char* bytes) const {
        const __m512i chunk = _mm512_loadu_si512(bytes);
        const __mmask64 digit = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(chunk, zero_digit), ten);
        // \t, \n, \v, \f and \r are the five bytes from \t.
        const __mmask64 space = _kor_mask64(_mm512_cmpeq_epi8_mask(chunk, blank),
                                            _mm512_cmplt_epu8_mask(_mm512_sub_epi8(chunk, tab), five));
        const __mmask64 minus_bits = _mm512_cmpeq_epi8_mask(chunk, minus);
        const __mmask64 sign = _kor_mask64(minus_bits, _mm512_cmpeq_epi8_mask(chunk, plus));
        return {_cvtmask64_u64(space), _cvtmask64_u64(digit), _cvtmask64_u64(sign), _cvtmask64_u64(minus_bits)};
    }
};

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

struct Avx512Reading : ByteClassConstants {
    static constexpr bool GUESSES_STEP = false;
    AVX512_READING_TARGET static std::uint64_t magnitude(const char* window, const PlainValueSpot& spot) {
        return digits_before(window + spot.stop, spot.stop - spot.start);
    }
    AVX512_READING_TARGET PlainValuesTaken take(const char* window, PlainValues found, std::int64_t* values,
                                                std::size_t room) const {
        return take_plain_values_one_by_one(*this, window, found, values, room);
    }
};

// With VBMI and VBMI2 (byte permutes and byte compression), the first eight
// values of a window are converted together, one value in each 64-bit lane:
// where each starts and stops, compressed out of the masks in order, picks
// its digits out of the window in groups of eight from the last, the bytes
// before its first digit zero. Then every step, the multiply-adds, the
// groups joined, the clamping and the sign, serves eight values, and no
// value passes through a general register.
struct EightValueLanes {
    alignas(64) std::uint8_t positions[64];  // byte i is i
    alignas(64) std::uint8_t lane[64];       // byte i is i / 8: a value's lane
    alignas(64) std::uint8_t within[64];     // byte i is i % 8: the place in it
};
constexpr EightValueLanes EIGHT_VALUE_LANES = [] {
    EightValueLanes lanes{};
    for (std::uint8_t i = 0; i < 64; ++i) {
        lanes.positions[i] = i;
        lanes.lane[i] = i / 8;
        lanes.within[i] = i % 8;
    }
    return lanes;
}();

#define AVX512VBMI_READING_TARGET __attribute__((target(AVX512_READING_FEATURES ",avx512dq,avx512vbmi,avx512vbmi2")))

// Every lane. The zero-masking forms under these masks stand for the plain
// ones, which start from an "undefined" vector that GCC 12 warns about once
// inlined (-Wmaybe-uninitialized); the instructions are the same.
constexpr __mmask64 EVERY_BYTE = ~__mmask64{0};
constexpr __mmask8 EVERY_WORD = 0xFF;

struct Avx512VbmiReading : ByteClassConstants {
    AVX512VBMI_READING_TARGET Avx512VbmiReading()
        : positions(held(_mm512_load_si512(EIGHT_VALUE_LANES.positions))),
          lane(held(_mm512_load_si512(EIGHT_VALUE_LANES.lane))),
          within(held(_mm512_load_si512(EIGHT_VALUE_LANES.within))),
          group_ends{held(_mm512_set1_epi8(8)), held(_mm512_set1_epi8(16)), held(_mm512_set1_epi8(24))},
          low_nibble(held(_mm512_set1_epi8(0x0F))),
          tens_and_ones(held(_mm512_set1_epi16(1 << 8 | 10))),
          hundreds_and_ones(held(_mm512_set1_epi32(1 << 16 | 100))),
          ten_thousand(held(_mm512_set1_epi64(10'000))),
          ten_to_the_8(held(_mm512_set1_epi64(100'000'000))),
          ten_to_the_16(held(_mm512_set1_epi64(10'000'000'000'000'000))),
          int64_max(held(_mm512_set1_epi64(INT64_MAX))) {}

    static constexpr bool GUESSES_STEP = true;

    AVX512VBMI_READING_TARGET PlainValuesTaken take(const char* window, PlainValues found, std::int64_t* values,
                                                    std::size_t room) const {
        constexpr std::size_t LANES = 8;
        const std::size_t count = std::min({static_cast<std::size_t>(std::popcount(found.stops)), LANES, room});
        // The k-th start goes with the k-th stop, as take_plain_value pairs them.
        const __m512i stop_at = _mm512_maskz_compress_epi8(_cvtu64_mask64(found.stops), positions);
        const __m512i start_at = _mm512_maskz_compress_epi8(_cvtu64_mask64(found.starts), positions);
        const __m512i stops = _mm512_maskz_permutexvar_epi8(EVERY_BYTE, lane, stop_at);
        const __m512i places = _mm512_add_epi8(
            _mm512_maskz_permutexvar_epi8(EVERY_BYTE, lane, _mm512_sub_epi8(stop_at, start_at)), within);
        const __m512i window_bytes = _mm512_loadu_si512(window);
        // 19 digits at most: eight, eight and three.
        const __m512i last = digit_group(window_bytes, stops, places, 0);
        const __m512i middle = digit_group(window_bytes, stops, places, 1);
        const __m512i first = digit_group(window_bytes, stops, places, 2);
        const __m512i magnitude = _mm512_add_epi64(
            _mm512_mullo_epi64(first, ten_to_the_16),
            _mm512_add_epi64(_mm512_maskz_mul_epu32(EVERY_WORD, middle, ten_to_the_8), last));
        // clamp_to_int64, a lane each; bit k of `negatives` is the k-th value's sign.
        const std::uint64_t negatives = _pext_u64(found.negatives, found.starts);
        const __m512i sign_mask = _mm512_movm_epi64(_cvtu32_mask8(static_cast<std::uint32_t>(negatives)));
        const __m512i largest = _mm512_sub_epi64(int64_max, sign_mask);
        const __m512i capped = _mm512_maskz_min_epu64(EVERY_WORD, magnitude, largest);
        const __m512i signed_values = _mm512_sub_epi64(_mm512_xor_si512(capped, sign_mask), sign_mask);
        _mm512_mask_storeu_epi64(values, _cvtu32_mask8((1U << count) - 1), signed_values);
        // Up to the byte that ends the last value taken.
        const int bytes = std::countr_zero(_pdep_u64(std::uint64_t{1} << (count - 1), found.stops));
        return {count, bytes};
    }

private:
    // The value of eight digits in each 64-bit lane, first digit lowest in
    // memory, as in digits_before.
    AVX512VBMI_READING_TARGET __m512i eight_digit_values(__m512i digits) const {
        const __m512i pairs = _mm512_maddubs_epi16(digits, tens_and_ones);
        const __m512i quads = _mm512_madd_epi16(pairs, hundreds_and_ones);
        return _mm512_add_epi64(_mm512_maskz_mul_epu32(EVERY_WORD, quads, ten_thousand),
                                _mm512_maskz_srli_epi64(EVERY_WORD, quads, 32));
    }

    // Group `group` of each lane's value, from the last: the eight digits
    // that end 8 * `group` digits before its stop, fewer where its digits
    // run out, as a value.
    AVX512VBMI_READING_TARGET __m512i digit_group(__m512i window, __m512i stops, __m512i places, int group) const {
        const __m512i back = group_ends[group];
        // Byte j of a lane is its value's digit when j + digits reaches back that far.
        const __mmask64 digit_lanes = _mm512_cmpge_epu8_mask(places, back);
        const __m512i at = _mm512_sub_epi8(_mm512_add_epi8(stops, within), back);
        return eight_digit_values(
            _mm512_and_si512(_mm512_maskz_permutexvar_epi8(digit_lanes, at, window), low_nibble));
    }

    __m512i positions, lane, within;
    __m512i group_ends[3];
    __m512i low_nibble, tens_and_ones, hundreds_and_ones, ten_thousand, ten_to_the_8, ten_to_the_16, int64_max;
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

bool avx512vbmi_plain_values_supported() {
    return avx512_plain_values_supported() && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
}

AVX512VBMI_READING_TARGET PlainValuesRead scan_plain_values_avx512vbmi(std::string_view bytes, std::int64_t* values,
                                                                      std::size_t max) {
    return scan_plain_values_with<Avx512VbmiReading>(bytes, values, max);
}

#endif
