// The part of the rule every kernel shares. Only candidates i with
// i * (QUOTIENT_THRESHOLD + 1) <= n can leave a cofactor above the threshold,
// so the answer is the number of divisors of n up to that bound (at most
// DIVISOR_LIMIT - 1). The kernels differ only in how they test a list of odd
// numbers for dividing n: first the odd primes, and, when n turns out to
// have many small divisors, every odd number up to the bound.
//
// Everything here is inlined into each kernel's entry function, so it is
// compiled for that kernel's instruction set (a popcount instruction instead
// of a library call, say) and calls the kernel's test directly.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include <cofactor-count/divisor_rule.h>
#include "rule/odd_divisor_tables.h"

namespace cofactor_count {

#define COFACTOR_INLINE __attribute__((always_inline)) inline

// The columns of an OddDivisorTable, whatever its length.
struct OddDivisorColumns {
    const std::uint64_t* inverse64;
    const std::uint64_t* limit64;
    const std::uint32_t* inverse32;
    const std::uint32_t* limit32;
    const std::uint32_t* fold_low;
    const std::uint32_t* fold_high;

    template <std::size_t Padded>
    static constexpr OddDivisorColumns of(const OddDivisorTable<Padded>& table) {
        return {table.inverse64, table.limit64, table.inverse32, table.limit32, table.fold_low, table.fold_high};
    }
};

// The 15-bit limbs of a positive int64 packed for the vector kernels' fold
// (see odd_divisor_tables.h): the lowest limb alone, then the pairs (l1, l2)
// and (l3, l4) in the 16-bit halves of a 32-bit lane.
struct PackedLimbs {
    int lowest;
    int pair12;
    int pair34;
};

COFACTOR_INLINE PackedLimbs pack_limbs(std::uint64_t n) {
    return {static_cast<int>(n & 0x7FFF), static_cast<int>(((n >> 15) & 0x7FFF) | ((n >> 30) & 0x7FFF) << 16),
            static_cast<int>(((n >> 45) & 0x7FFF) | (n >> 60) << 16)};
}

// A kernel's test: sets bit i of `mask` when entry i of `table` divides n,
// for i < count; bits from count up to the next multiple of 64 may be set
// too, the rest are left alone. Precondition: 0 < n < 2^63, count <= the
// table's padded length.
using MarkDividingEntries = void (*)(std::uint64_t n, const OddDivisorColumns& table, int count, std::uint64_t* mask);

// One vector's test: bit j set when entry first + j divides.
template <typename Lanes>
COFACTOR_INLINE std::uint64_t mark_vector(const typename Lanes::Limbs& limbs, const OddDivisorColumns& table,
                                          int first) {
    const typename Lanes::Vector residue = Lanes::fold(limbs, table.fold_low + first, table.fold_high + first);
    const typename Lanes::Vector product = Lanes::multiply(residue, table.inverse32 + first);
    return Lanes::divides_mask(product, table.limit32 + first);
}

template <typename Lanes>
using VectorsPerBatch = std::make_integer_sequence<int, TABLE_BATCH / Lanes::WIDTH>;

// The vectors of one batch, written out rather than looped over: with a
// loop, even one of a single turn, GCC no longer inlined the AVX-512
// kernels' tests into their count.
template <typename Lanes, int... Vector>
COFACTOR_INLINE std::uint64_t mark_batch(const typename Lanes::Limbs& limbs, const OddDivisorColumns& table,
                                         int first, std::integer_sequence<int, Vector...>) {
    return ((mark_vector<Lanes>(limbs, table, first + Vector * Lanes::WIDTH) << (Vector * Lanes::WIDTH)) | ...);
}

// The test of every vector kernel: n's limbs in every lane, folded into a
// residue per entry as odd_divisor_tables.h explains, multiplied by the
// entry's inverse and compared with its limit, `Lanes::WIDTH` entries at a
// time. `Lanes` holds what differs between instruction sets:
//   WIDTH                          entries per vector, a divisor of TABLE_BATCH (16)
//   Limbs broadcast(PackedLimbs)   n's packed limbs, each in every lane
//   Vector fold(limbs, low, high)  the residues, from the fold_low/fold_high columns
//   Vector multiply(residue, inverse32)
//   uint64_t divides_mask(product, limit32)   bit j set when lane j divides
// The columns are passed as pointers to the first entry, aligned for a load.
// The vectors of a batch of TABLE_BATCH entries run with no check of the
// count between them, since the tables are padded to whole batches.
//
// Its functions are plain `inline`, not forced: a function built for more
// instructions may not be forced into this generic one, but once this is
// inlined into the kernel's own function (built with the kernel's target)
// they are inlined there. For the same reason vectors cross this loop
// wrapped in structs: clang rejects a bare vector argument in a function
// not built for its instruction set.
template <typename Lanes>
COFACTOR_INLINE void mark_by_lanes(std::uint64_t n, const OddDivisorColumns& table, int count, std::uint64_t* mask) {
    static_assert(Lanes::WIDTH > 0 && TABLE_BATCH % Lanes::WIDTH == 0);
    const typename Lanes::Limbs limbs = Lanes::broadcast(pack_limbs(n));
    for (int word = 0; word * 64 < count; ++word) {
        // Collected in a register and stored once per word.
        std::uint64_t bits = 0;
        for (int bit = 0; bit < 64 && word * 64 + bit < count; bit += TABLE_BATCH) {
            bits |= mark_batch<Lanes>(limbs, table, word * 64 + bit, VectorsPerBatch<Lanes>{}) << bit;
        }
        mask[word] = bits;
    }
}

// How many of d, 2d, 4d, ..., 2^twos * d are at most limit. Precondition: 1 <= d <= limit.
COFACTOR_INLINE std::int32_t doublings_within(std::uint32_t d, std::uint32_t limit, int twos) {
    int shift = static_cast<int>(std::bit_width(limit)) - static_cast<int>(std::bit_width(d));
    if ((d << shift) > limit) --shift;
    return std::min(shift, twos) + 1;
}

// The largest candidate whose cofactor can exceed the threshold.
// Precondition: QUOTIENT_THRESHOLD < n < 2^63.
COFACTOR_INLINE std::uint32_t largest_eligible_candidate(std::uint64_t n) {
    constexpr auto first_large = static_cast<std::uint64_t>(QUOTIENT_THRESHOLD + 1);
    if (n >= (DIVISOR_LIMIT - 1) * first_large) return DIVISOR_LIMIT - 1;
    return static_cast<std::uint32_t>(n / first_large);
}

// Every divisor up to limit is 2^a * m with m odd; for each a, counts the
// odd m up to limit / 2^a that divide n.
COFACTOR_INLINE std::int32_t count_from_odd_divisors(const OddNumberMask& odd, std::uint32_t limit, int twos) {
    // Set bits before each word, so every prefix count is one more popcount.
    std::int32_t before[OddNumberTable::MASK_WORDS + 1];
    before[0] = 0;
    for (std::size_t w = 0; w < OddNumberTable::MASK_WORDS; ++w) before[w + 1] = before[w] + std::popcount(odd.words[w]);

    std::int32_t total = 0;
    for (int a = 0; a <= twos && (limit >> a) > 0; ++a) {
        const int entries = ODD_NUMBERS.count_up_to[limit >> a];
        const std::uint64_t partial = odd.words[entries / 64] & ((std::uint64_t{1} << (entries % 64)) - 1);
        total += before[entries / 64] + std::popcount(partial);
    }
    return total;
}

// Many small divisors: testing every odd number up to the limit costs a
// fixed amount, less than enumerating them one by one.
template <MarkDividingEntries mark>
COFACTOR_INLINE std::int32_t count_by_testing_odd_numbers(std::uint64_t n, std::uint32_t limit, int twos) {
    OddNumberMask odd{};
    mark(n, OddDivisorColumns::of(ODD_NUMBERS), ODD_NUMBERS.count_up_to[limit], odd.words);
    return count_from_odd_divisors(odd, limit, twos);
}

// An enumeration's answer when n has more odd divisors up to the limit than
// it holds: the sweep over every odd number counts them instead.
inline constexpr std::int32_t TOO_MANY_DIVISORS = -1;

// A prime above sqrt(DIVISOR_LIMIT) divides a candidate at most once, and
// then times a cofactor below DIVISOR_LIMIT / 47 < 47 made of the smaller
// primes only. So the candidates are the divisors built from the odd primes
// up to 43 (and 2), enumerated, plus, for each larger prime p, the divisors
// up to limit / p, read off a bit mask of n's divisors up to 42: no
// enumeration, no loop over divisors, for the larger primes.
inline constexpr int SMALL_ODD_PRIMES = 13;
inline constexpr std::uint64_t SMALL_ODD_PRIME_BITS = (std::uint64_t{1} << SMALL_ODD_PRIMES) - 1;
inline constexpr std::uint32_t LARGEST_PAIRED_COFACTOR = (DIVISOR_LIMIT - 1) / 47;
static_assert(ODD_PRIMES.divisor[SMALL_ODD_PRIMES - 1] == 43 && ODD_PRIMES.divisor[SMALL_ODD_PRIMES] == 47);
static_assert(std::int64_t{47} * 47 >= DIVISOR_LIMIT && LARGEST_PAIRED_COFACTOR == 42);

// DIVISORS_FROM_ODD[min(m, 43)][min(twos, 5)]: bit 2^a * m for each a up to
// twos with 2^a * m <= 42, for odd m; nothing for m from 43 up, so an odd
// divisor's row can be read without a branch. The rows of even m are empty.
struct DivisorsFromOdd {
    static constexpr int ROWS = LARGEST_PAIRED_COFACTOR + 2;
    static constexpr int TWOS = 6;
    std::uint64_t bits[ROWS][TWOS];
};

inline constexpr DivisorsFromOdd DIVISORS_FROM_ODD = [] {
    DivisorsFromOdd table{};
    for (std::uint32_t m = 1; m <= LARGEST_PAIRED_COFACTOR; m += 2) {
        for (int twos = 0; twos < DivisorsFromOdd::TWOS; ++twos) {
            for (int a = 0; a <= twos && (m << a) <= LARGEST_PAIRED_COFACTOR; ++a) {
                table.bits[m][twos] |= std::uint64_t{1} << (m << a);
            }
        }
    }
    return table;
}();

COFACTOR_INLINE std::uint64_t divisors_from_odd(std::uint32_t odd, int twos) {
    return DIVISORS_FROM_ODD
        .bits[std::min(odd, LARGEST_PAIRED_COFACTOR + 1)][std::min(twos, DivisorsFromOdd::TWOS - 1)];
}

// The divisors p * e of n up to the limit with p an odd prime above 43 and
// e made of smaller primes, given the bits of the primes that divide n and
// a mask of n's divisors up to 42 (bit d for d): for each such p, the
// divisors of n up to limit / p, which are all below 43.
COFACTOR_INLINE std::int32_t count_paired_with_large_primes(const PrimeMask& primes, std::uint64_t up_to_paired,
                                                           std::uint32_t limit) {
    std::int32_t total = 0;
    const auto add_word = [&](int word, std::uint64_t bits) {
        for (; bits != 0; bits &= bits - 1) {
            const std::uint32_t cofactor = limit / ODD_PRIMES.divisor[word * 64 + std::countr_zero(bits)];
            total += std::popcount(up_to_paired & ((std::uint64_t{2} << cofactor) - 1));
        }
    };
    add_word(0, primes.words[0] & ~SMALL_ODD_PRIME_BITS);
    // Primes above 311 divide a fifth of the values: one branch for the
    // four words they are in, not one each.
    std::uint64_t higher = 0;
    for (std::size_t word = 1; word < PrimeMask::WORDS; ++word) higher |= primes.words[word];
    if (higher != 0) {
        for (int word = 1; word < static_cast<int>(PrimeMask::WORDS); ++word) add_word(word, primes.words[word]);
    }
    return total;
}

// The enumeration every kernel can use: the odd divisors up to the limit
// made of the primes up to 43, built up prime by prime straight from the
// mask's bits, each counted with its doublings as it is found, at most
// `Limit` of them; the larger primes are paired with them after, with no
// loop over the divisors.
//
// An enumeration is a type with
//   LIMIT                  the most odd divisors it holds
//   ENUMERATES_LARGE_PRIMES
//                          whether it multiplies its divisors by the primes
//                          above 43 too, or only by those up to 43
//   int32_t count(n, primes, limit, twos)
//                          the divisors of n up to limit, given the odd
//                          primes up to limit that divide n (at most
//                          log2(LIMIT) of those it multiplies by) and the
//                          power of two in n; or TOO_MANY_DIVISORS.
template <int Limit>
struct EnumerateOneByOne {
    static constexpr int LIMIT = Limit;
    static constexpr bool ENUMERATES_LARGE_PRIMES = false;

    // How many primes, powers and divisors there are differs from value to
    // value, and every loop over them ends in a mispredicted branch: one
    // pass, instead of collecting the primes first and counting the divisors
    // after, saves two of them. Products stay below 1999^2.
    COFACTOR_INLINE static std::int32_t count(std::uint64_t n, const PrimeMask& primes, std::uint32_t limit,
                                              int twos) {
        std::uint32_t odd_divisors[LIMIT];
        int found = 1;
        odd_divisors[0] = 1;
        std::int32_t total = doublings_within(1, limit, twos);
        std::uint64_t up_to_paired = divisors_from_odd(1, twos);
        for (std::uint64_t bits = primes.words[0] & SMALL_ODD_PRIME_BITS; bits != 0; bits &= bits - 1) {
            const int index = std::countr_zero(bits);
            const std::uint32_t p = ODD_PRIMES.divisor[index];
            // Each power of p that divides n and stays within the limit
            // times each divisor so far; the quotient of an exact
            // division is x * p^-1.
            const std::uint64_t inverse = ODD_PRIMES.inverse64[index];
            const int before = found;
            std::uint64_t rest = n * inverse;
            for (std::uint32_t power = p;;) {
                for (int d = 0; d < before; ++d) {
                    const std::uint32_t product = odd_divisors[d] * power;
                    if (product > limit) continue;
                    if (found == LIMIT) return TOO_MANY_DIVISORS;
                    odd_divisors[found++] = product;
                    total += doublings_within(product, limit, twos);
                    up_to_paired |= divisors_from_odd(product, twos);
                }
                if (power * p > limit || rest * inverse > ODD_PRIMES.limit64[index]) break;
                rest *= inverse;
                power *= p;
            }
        }
        return total + count_paired_with_large_primes(primes, up_to_paired, limit);
    }
};

// The answer for n above the threshold: the divisors of n up to the largest
// eligible candidate. Enumerates them from n's small prime factors, unless
// there may be more odd ones than the enumeration holds.
template <MarkDividingEntries mark, typename Enumeration>
COFACTOR_INLINE std::int32_t count_eligible_divisors(std::uint64_t n) {
    const std::uint32_t limit = largest_eligible_candidate(n);
    const int twos = std::countr_zero(n);

    PrimeMask primes{};
    const int candidates = ODD_PRIMES.count_up_to[limit];
    mark(n, OddDivisorColumns::of(ODD_PRIMES), candidates, primes.words);
    // A vector's last lanes may report primes past the limit: drop them.
    if (candidates % 64 != 0) primes.words[candidates / 64] &= (std::uint64_t{1} << (candidates % 64)) - 1;

    int distinct = std::popcount(primes.words[0] & (Enumeration::ENUMERATES_LARGE_PRIMES ? ~std::uint64_t{0}
                                                                                          : SMALL_ODD_PRIME_BITS));
    if constexpr (Enumeration::ENUMERATES_LARGE_PRIMES) {
        for (std::size_t word = 1; word < PrimeMask::WORDS; ++word) distinct += std::popcount(primes.words[word]);
    }
    // Each distinct odd prime at least doubles the odd divisors.
    if ((1 << distinct) <= Enumeration::LIMIT) {
        const std::int32_t total = Enumeration::count(n, primes, limit, twos);
        if (total != TOO_MANY_DIVISORS) return total;
    }
    return count_by_testing_odd_numbers<mark>(n, limit, twos);
}

// The rule at and below the threshold: nothing there leaves a larger
// cofactor, and the threshold itself earns its one extra point. Above it
// the answer is count_eligible_divisors.
COFACTOR_INLINE bool above_threshold(std::int64_t n) { return n > QUOTIENT_THRESHOLD; }
COFACTOR_INLINE std::int32_t answer_at_or_below_threshold(std::int64_t n) { return n == QUOTIENT_THRESHOLD ? 1 : 0; }

template <MarkDividingEntries mark, typename Enumeration>
COFACTOR_INLINE std::int32_t count_with(std::int64_t n) {
    if (!above_threshold(n)) return answer_at_or_below_threshold(n);
    return count_eligible_divisors<mark, Enumeration>(static_cast<std::uint64_t>(n));
}

}  // namespace cofactor_count
