// Per-divisor constants for testing which of a fixed list of odd numbers
// divide a value, laid out as arrays so one vector load serves several of
// them. Two lists are used: the odd primes below DIVISOR_LIMIT, and every odd
// number below it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <cofactor-count/divisor_rule.h>

namespace cofactor_count {

// Room for whole vectors of up to 16 lanes; padding lanes carry a divisor
// above every candidate, so whatever they report is ignored.
inline constexpr std::uint16_t PADDING_DIVISOR = 0xFFFF;

template <std::size_t Padded>
struct OddDivisorTable {
    static constexpr std::size_t PADDED = Padded;
    static constexpr std::size_t MASK_WORDS = (Padded + 63) / 64;

    // Divisibility by multiplying with the modular inverse (Granlund and
    // Montgomery, "Division by invariant integers using multiplication",
    // 1994; Lemire, Kaser and Kurz, "Faster remainder by direct
    // computation", 2019): for odd d and any x, d divides x exactly when
    // x * d^-1 mod 2^w <= (2^w - 1) / d.
    alignas(64) std::uint64_t inverse64[Padded];
    alignas(64) std::uint64_t limit64[Padded];
    alignas(64) std::uint32_t inverse32[Padded];
    alignas(64) std::uint32_t limit32[Padded];
    // The vector kernels first fold a positive int64 into a residue below
    // 2^29 that d divides exactly when it divides the value: with 15-bit
    // limbs x = l0 + l1*2^15 + l2*2^30 + l3*2^45 + l4*2^60, the residue is
    // l0 + l1*c1 + l2*c2 + l3*c3 + l4*c4 where ck = 2^(15k) mod d < 2^11.
    // The pairs (c1, c2) and (c3, c4) sit in the two 16-bit halves of a
    // 32-bit lane, ready for a 16-bit multiply-and-add instruction.
    alignas(64) std::uint32_t fold_low[Padded];   // c1 | c2 << 16
    alignas(64) std::uint32_t fold_high[Padded];  // c3 | c4 << 16
    std::uint16_t divisor[Padded];
    // How many entries are at most x, for x below DIVISOR_LIMIT.
    std::uint16_t count_up_to[DIVISOR_LIMIT];
};

// A bit per table entry: set when the entry divides the value.
template <std::size_t Padded>
struct DivisorMask {
    static constexpr std::size_t WORDS = OddDivisorTable<Padded>::MASK_WORDS;
    std::uint64_t words[WORDS];
};

namespace odd_divisor_detail {

constexpr std::uint64_t inverse_mod_2_64(std::uint64_t odd) {
    std::uint64_t x = odd;  // right to 3 bits; each step doubles that
    for (int step = 0; step < 5; ++step) x *= 2 - odd * x;
    return x;
}

constexpr std::uint32_t power_of_two_mod(int exponent, std::uint32_t d) {
    std::uint32_t r = 1 % d;
    for (int i = 0; i < exponent; ++i) r = (r * 2) % d;
    return r;
}

constexpr bool is_odd_prime(int x) {
    if (x < 3 || x % 2 == 0) return false;
    for (int f = 3; f * f <= x; f += 2) {
        if (x % f == 0) return false;
    }
    return true;
}

template <std::size_t Padded>
constexpr OddDivisorTable<Padded> build(bool primes_only) {
    OddDivisorTable<Padded> t{};
    std::size_t count = 0;
    for (int d = 1; d < DIVISOR_LIMIT; d += 2) {
        if (primes_only && !is_odd_prime(d)) continue;
        const auto ud = static_cast<std::uint32_t>(d);
        const std::uint64_t inverse = inverse_mod_2_64(ud);
        t.inverse64[count] = inverse;
        t.limit64[count] = UINT64_MAX / ud;
        t.inverse32[count] = static_cast<std::uint32_t>(inverse);
        t.limit32[count] = UINT32_MAX / ud;
        t.fold_low[count] = power_of_two_mod(15, ud) | power_of_two_mod(30, ud) << 16;
        t.fold_high[count] = power_of_two_mod(45, ud) | power_of_two_mod(60, ud) << 16;
        t.divisor[count] = static_cast<std::uint16_t>(d);
        ++count;
    }
    for (std::size_t i = count; i < Padded; ++i) {
        t.divisor[i] = PADDING_DIVISOR;
        t.inverse64[i] = 1;
        t.inverse32[i] = 1;
    }
    std::uint16_t seen = 0;
    for (int x = 0; x < DIVISOR_LIMIT; ++x) {
        if (x % 2 == 1 && (!primes_only || is_odd_prime(x))) ++seen;
        t.count_up_to[x] = seen;
    }
    return t;
}

}  // namespace odd_divisor_detail

// The 302 odd primes below 2000.
using OddPrimeTable = OddDivisorTable<304>;
inline constexpr OddPrimeTable ODD_PRIMES = odd_divisor_detail::build<304>(true);
using PrimeMask = DivisorMask<304>;

// The 1000 odd numbers below 2000, 1 included.
using OddNumberTable = OddDivisorTable<1008>;
inline constexpr OddNumberTable ODD_NUMBERS = odd_divisor_detail::build<1008>(false);
using OddNumberMask = DivisorMask<1008>;

static_assert(ODD_PRIMES.count_up_to[DIVISOR_LIMIT - 1] == 302);
static_assert(ODD_PRIMES.divisor[0] == 3 && ODD_PRIMES.divisor[301] == 1999);
static_assert(ODD_PRIMES.inverse64[0] * 3 == 1 && ODD_PRIMES.inverse32[301] * 1999u == 1);
static_assert(ODD_NUMBERS.count_up_to[DIVISOR_LIMIT - 1] == 1000 && ODD_NUMBERS.divisor[999] == 1999);

}  // namespace cofactor_count
