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

// The test of every vector kernel: n's limbs in every lane, folded into a
// residue per entry as odd_divisor_tables.h explains, multiplied by the
// entry's inverse and compared with its limit, `Lanes::WIDTH` entries at a
// time. `Lanes` holds what differs between instruction sets:
//   WIDTH                          entries per vector, a power of two up to 16
//   Limbs broadcast(PackedLimbs)   n's packed limbs, each in every lane
//   Vector fold(limbs, low, high)  the residues, from the fold_low/fold_high columns
//   Vector multiply(residue, inverse32)
//   uint64_t divides_mask(product, limit32)   bit j set when lane j divides
// The columns are passed as pointers to the first entry, aligned for a load.
//
// Its functions are plain `inline`, not forced: a function built for more
// instructions may not be forced into this generic one, but once this is
// inlined into the kernel's own function (built with the kernel's target)
// they are inlined there. For the same reason vectors cross this loop
// wrapped in structs: clang rejects a bare vector argument in a function
// not built for its instruction set.
template <typename Lanes>
COFACTOR_INLINE void mark_by_lanes(std::uint64_t n, const OddDivisorColumns& table, int count, std::uint64_t* mask) {
    static_assert(Lanes::WIDTH > 0 && 64 % Lanes::WIDTH == 0 && Lanes::WIDTH <= 16);
    const typename Lanes::Limbs limbs = Lanes::broadcast(pack_limbs(n));
    for (int word = 0; word * 64 < count; ++word) {
        // Collected in a register and stored once per word.
        std::uint64_t bits = 0;
        for (int bit = 0; bit < 64 && word * 64 + bit < count; bit += Lanes::WIDTH) {
            const int i = word * 64 + bit;
            const typename Lanes::Vector residue = Lanes::fold(limbs, table.fold_low + i, table.fold_high + i);
            const typename Lanes::Vector product = Lanes::multiply(residue, table.inverse32 + i);
            bits |= Lanes::divides_mask(product, table.limit32 + i) << bit;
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

// The enumeration every kernel can use: the odd divisors up to the limit,
// built up prime by prime straight from the mask's bits, each counted with
// its doublings as it is found, at most `Limit` of them.
//
// An enumeration is a type with
//   LIMIT                  the most odd divisors it holds
//   int32_t count(n, primes, limit, twos)
//                          the divisors of n up to limit, given the odd
//                          primes up to limit that divide n (at most
//                          log2(LIMIT) of them) and the power of two in n;
//                          or TOO_MANY_DIVISORS.
template <int Limit>
struct EnumerateOneByOne {
    static constexpr int LIMIT = Limit;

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
        for (int word = 0; word < static_cast<int>(PrimeMask::WORDS); ++word) {
            for (std::uint64_t bits = primes.words[word]; bits != 0; bits &= bits - 1) {
                const int index = word * 64 + std::countr_zero(bits);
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
                    }
                    if (power * p > limit || rest * inverse > ODD_PRIMES.limit64[index]) break;
                    rest *= inverse;
                    power *= p;
                }
            }
        }
        return total;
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

    int distinct = 0;
    for (std::uint64_t word : primes.words) distinct += std::popcount(word);
    // Each distinct odd prime at least doubles the odd divisors.
    if ((1 << distinct) <= Enumeration::LIMIT) {
        const std::int32_t total = Enumeration::count(n, primes, limit, twos);
        if (total != TOO_MANY_DIVISORS) return total;
    }
    return count_by_testing_odd_numbers<mark>(n, limit, twos);
}

template <MarkDividingEntries mark, typename Enumeration>
COFACTOR_INLINE std::int32_t count_with(std::int64_t n) {
    // Nothing at or below the threshold leaves a larger cofactor; the
    // threshold itself earns its one extra point.
    if (n <= QUOTIENT_THRESHOLD) return n == QUOTIENT_THRESHOLD ? 1 : 0;
    return count_eligible_divisors<mark, Enumeration>(static_cast<std::uint64_t>(n));
}

}  // namespace cofactor_count
