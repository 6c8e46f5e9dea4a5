// The reader's fast path: plain values found and converted many at a time, in
// the widest vectors the CPU has, chosen once at run time. A plain value is
// white space, an optional sign and 1 to 19 digits, all within the 64 bytes
// from where the value's white space starts, with the byte that ends the
// digits; each scanner stops before anything else, which
// CaseReader::read_integer reads by the one set of rules. Internal to the
// reader, and its tests.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Magnitudes are kept exact up to 2^63 and pinned just above it, which is
// all the clamping needs to know.
constexpr std::uint64_t INT64_BOUND = std::uint64_t{1} << 63;

// Without a branch on the sign, which comes at random in real input: the
// magnitude is capped at 2^63 - 1, or 2^63 when negative, then negated in
// two's complement when negative (2^63 negated is itself, INT64_MIN).
inline std::int64_t clamp_to_int64(std::uint64_t magnitude, bool negative) {
    const std::uint64_t largest = INT64_BOUND - 1 + static_cast<std::uint64_t>(negative);
    const std::uint64_t capped = magnitude < largest ? magnitude : largest;
    const std::uint64_t sign_mask = std::uint64_t{0} - static_cast<std::uint64_t>(negative);
    return static_cast<std::int64_t>((capped ^ sign_mask) - sign_mask);
}

struct PlainValuesRead {
    std::size_t values;  // stored, in order
    std::size_t bytes;   // consumed: up to the byte that ends the last value's digits
};

// Reads up to `max` plain values from the start of `bytes` into `values`,
// exactly as that many read_integer calls would, and stops at the first value
// that is not plain or within PLAIN_SCAN_MARGIN bytes of the end of `bytes`.
using PlainValuesScan = PlainValuesRead (*)(std::string_view bytes, std::int64_t* values, std::size_t max);

// A scanner looks at 64 bytes at once, and only where this many are readable
// (the SSE2 conversion reads up to 16 bytes from a value's first digit).
constexpr std::size_t PLAIN_SCAN_WINDOW = 64;
constexpr std::size_t PLAIN_SCAN_MARGIN = PLAIN_SCAN_WINDOW + 16;

// Bit i set when byte i of a window is white space, a digit, a sign, a
// minus sign.
struct ByteClasses {
    std::uint64_t space;
    std::uint64_t digit;
    std::uint64_t sign;
    std::uint64_t minus;
};

// The plain values of a window, in order, as bits at their first digits,
// at the bytes that end their digits, and at the first digits of the
// negative ones.
struct PlainValues {
    std::uint64_t starts;
    std::uint64_t stops;
    std::uint64_t negatives;
    bool empty() const { return stops == 0; }
};

// The plain values from the start of the window whose bytes are `classes`. Every scanner finds its values here, so the rules of what is
// plain are written once. Found one at a time, each value would wait for the
// end of the one before it (a bit scan, a load, another bit scan); found
// from the masks alone, each value's bytes are known at once.
inline PlainValues find_plain_values(const ByteClasses& classes) {
    const std::uint64_t digit = classes.digit;
    // A sign is part of a value when a digit follows it ("12-5" is 12 and
    // -5); after any other byte but white space and digits, nothing is plain.
    const std::uint64_t value_sign = classes.sign & digit >> 1;
    const std::uint64_t other = ~(classes.space | digit | value_sign);
    // Bit i set when byte i ends twenty digits in a row: the run holding it
    // is too long to be plain, and is read one byte at a time, clamping.
    const std::uint64_t two = digit & digit << 1;
    const std::uint64_t four = two & two << 2;
    const std::uint64_t eight = four & four << 4;
    const std::uint64_t sixteen = eight & eight << 8;
    const std::uint64_t twenty = sixteen & four << 16;
    // A value is plain when the byte that ends its digits comes no later
    // than either.
    const int limit = std::min(std::countr_zero(other), std::countr_zero(twenty));
    const std::uint64_t through_limit = ~std::uint64_t{0} >> (63 - std::min(limit, 63));
    const std::uint64_t stops = ~digit & digit << 1 & through_limit;
    const std::uint64_t starts = digit & ~(digit << 1);
    return {starts, stops, starts & classes.minus << 1};
}

struct PlainValueSpot {
    int start;  // the first digit
    int stop;   // the byte after the last
    bool negative;
};

// Takes the first value of `values`, which is not empty.
inline PlainValueSpot take_plain_value(PlainValues& values) {
    const int start = std::countr_zero(values.starts);
    const int stop = std::countr_zero(values.stops);
    values.starts &= values.starts - 1;
    values.stops &= values.stops - 1;
    return {start, stop, ((values.negatives >> start) & 1) != 0};
}

// What a scanner took from one window: values, and bytes up to the byte
// that ends the last one's digits.
struct PlainValuesTaken {
    std::size_t values;
    int bytes;
};

// The values of `found`, in the window at `window`, converted one at a time
// by `isa.magnitude(window, spot)`, up to `room` of them.
template <typename Isa>
__attribute__((always_inline)) inline PlainValuesTaken take_plain_values_one_by_one(const Isa& isa,
                                                                                    const char* window,
                                                                                    PlainValues found,
                                                                                    std::int64_t* values,
                                                                                    std::size_t room) {
    std::size_t taken = 0;
    int consumed = 0;
    while (!found.empty() && taken < room) {
        const PlainValueSpot spot = take_plain_value(found);
        values[taken++] = clamp_to_int64(isa.magnitude(window, spot), spot.negative);
        consumed = spot.stop;
    }
    return {taken, consumed};
}

// The loop every scanner runs, written once: windows of 64 bytes classified,
// their plain values taken in order until `max`, the window moved on past
// the last one taken. An `Isa`, made once before the loop (where it may set
// up the constants its vectors compare and multiply with), gives for its
// instruction set:
//   ByteClasses classify(const char* sixty_four_bytes) const
//   PlainValuesTaken take(const char* window, PlainValues found,
//                         std::int64_t* values, std::size_t room) const
//                       the first values of `found`, at least one, at most
//                       `room`, converted and stored
//   static constexpr bool GUESSES_STEP
//                       whether the next window's load goes ahead on a
//                       guess of where this one's values end: worth its
//                       instructions where the values of a window are
//                       converted together, and the step from window to
//                       window is what each waits for; not where each value
//                       is converted on its own, which takes longer anyway
// Forced inline into each scanner's own function, which is built for its
// instruction set; `Isa`'s functions are plain inline, so that they inline
// there and not into this generic one (GCC refuses that for a wider target).
template <typename Isa>
__attribute__((always_inline)) inline PlainValuesRead scan_plain_values_with(std::string_view bytes,
                                                                             std::int64_t* values, std::size_t max) {
    const char* next = bytes.data();
    const char* const end = next + bytes.size();
    std::size_t read = 0;
    const Isa isa;
    while (read < max && static_cast<std::size_t>(end - next) >= PLAIN_SCAN_MARGIN) {
        const ByteClasses classes = isa.classify(next);
        const PlainValues found = find_plain_values(classes);
        if (found.empty()) break;
        const PlainValuesTaken taken = isa.take(next, found, values + read, max - read);
        read += taken.values;
        if constexpr (Isa::GUESSES_STEP) {
            // The window moves on to the byte that ends the last value
            // taken, which is nearly always where its last run of digits
            // ends: known from the digit mask alone, long before the values
            // are found and counted. The next window's load follows that
            // guess, through a branch the processor predicts, and does not
            // wait on the count.
            const std::uint64_t digit_ends = ~classes.digit & classes.digit << 1;
            const int last_end = 63 - std::countl_zero(digit_ends | 1);
            if (taken.bytes != last_end) [[unlikely]] {
                // A branch kept apart, never a conditional move, which
                // would join the two again.
                asm volatile("");
                next += taken.bytes;
            } else {
                next += last_end;
            }
        } else {
            next += taken.bytes;
        }
    }
    return {read, static_cast<std::size_t>(next - bytes.data())};
}

struct PlainValuesScanner {
    std::string_view name;
    PlainValuesScan scan;
    bool (*supported)();
};

// SSE2 is part of x86-64, so its scanner needs no check at start-up; 32-bit
// x86 builds without it, and other CPUs, read one value at a time. The
// AVX-512 scanners keep 64-bit masks in general registers: x86-64 only.
#if defined(__SSE2__)
#define COFACTOR_PLAIN_SSE2 1
PlainValuesRead scan_plain_values_sse2(std::string_view bytes, std::int64_t* values, std::size_t max);
#else
#define COFACTOR_PLAIN_SSE2 0
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define COFACTOR_PLAIN_AVX512 1
PlainValuesRead scan_plain_values_avx512(std::string_view bytes, std::int64_t* values, std::size_t max);
bool avx512_plain_values_supported();
PlainValuesRead scan_plain_values_avx512vbmi(std::string_view bytes, std::int64_t* values, std::size_t max);
bool avx512vbmi_plain_values_supported();
#else
#define COFACTOR_PLAIN_AVX512 0
#endif

// The scanners built for this CPU family, narrowest first; empty where there
// is none (then every value is read one at a time).
std::span<const PlainValuesScanner> plain_values_scanners();

// The widest scanner this CPU runs, or null.
const PlainValuesScanner* fastest_plain_values_scanner();
