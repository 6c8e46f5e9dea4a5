// Per-divisor constants for testing which of a fixed list of odd numbers
// divide a value, laid out as arrays so one vector load serves several of
// them. Two lists are used: the powers of odd primes below DIVISOR_LIMIT, and
// every odd number below it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "rule/divisor_rule.h"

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
    // The entry of the prime that this entry is a power of (in the list of
    // odd numbers, where no such entry need exist, the entry itself).
    std::uint16_t prime_entry[Padded];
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

// The odd prime that x is a power of (x itself for a prime); 0 if none.
// Trial division up to the square root keeps the tables within the steps a
// compiler allows a constant expression.
constexpr int odd_prime_base(int x) {
    if (x < 3 || x % 2 == 0) return 0;
    for (int p = 3; p * p <= x; p += 2) {
        if (x % p != 0) continue;
        while (x % p == 0) x /= p;
        return x == 1 ? p : 0;
    }
    return x;
}

enum class Entries { odd_prime_powers, odd_numbers };

constexpr bool listed(Entries entries, int x) {
    return entries == Entries::odd_numbers || odd_prime_base(x) != 0;
}

template <std::size_t Padded>
constexpr OddDivisorTable<Padded> build(Entries entries) {
    OddDivisorTable<Padded> t{};
    std::size_t count = 0;
    std::uint16_t entry_of_prime[DIVISOR_LIMIT]{};
    for (int d = 1; d < DIVISOR_LIMIT; d += 2) {
        if (!listed(entries, d)) continue;
        const auto ud = static_cast<std::uint32_t>(d);
        const std::uint64_t inverse = inverse_mod_2_64(ud);
        t.inverse64[count] = inverse;
        t.limit64[count] = UINT64_MAX / ud;
        t.inverse32[count] = static_cast<std::uint32_t>(inverse);
        t.limit32[count] = UINT32_MAX / ud;
        t.fold_low[count] = power_of_two_mod(15, ud) | power_of_two_mod(30, ud) << 16;
        t.fold_high[count] = power_of_two_mod(45, ud) | power_of_two_mod(60, ud) << 16;
        t.divisor[count] = static_cast<std::uint16_t>(d);
        t.prime_entry[count] = static_cast<std::uint16_t>(count);
        // Powers come after their prime, which is already listed.
        if (entries == Entries::odd_prime_powers) {
            if (odd_prime_base(d) == d) entry_of_prime[d] = static_cast<std::uint16_t>(count);
            t.prime_entry[count] = entry_of_prime[odd_prime_base(d)];
        }
        ++count;
    }
    for (std::size_t i = count; i < Padded; ++i) {
        t.divisor[i] = PADDING_DIVISOR;
        t.prime_entry[i] = static_cast<std::uint16_t>(i);
        t.inverse64[i] = 1;
        t.inverse32[i] = 1;
    }
    for (int x = 0, seen = 0; x < DIVISOR_LIMIT; ++x) {
        if (static_cast<std::size_t>(seen) < count && t.divisor[seen] == x) ++seen;
        t.count_up_to[x] = static_cast<std::uint16_t>(seen);
    }
    return t;
}

// Every odd prime power below the limit listed once, in increasing order,
// each with the entry of its own prime.
template <std::size_t Padded>
constexpr bool lists_each_odd_prime_power_once(const OddDivisorTable<Padded>& t) {
    std::size_t next = 0;
    for (int x = 3; x < DIVISOR_LIMIT; x += 2) {
        if (odd_prime_base(x) == 0) continue;
        if (next >= Padded || t.divisor[next] != x || t.divisor[t.prime_entry[next]] != odd_prime_base(x)) return false;
        ++next;
    }
    return next == t.count_up_to[DIVISOR_LIMIT - 1];
}

}  // namespace odd_divisor_detail

// The 302 odd primes below 2000 and the 21 higher powers of them there
// (9, 25, 27, ..., 1849 = 43^2), in increasing order. With the powers
// marked alongside the primes, the exponent of each prime in a value, up to
// the largest that can matter, is known without a test per power.
using OddPrimePowerTable = OddDivisorTable<336>;
inline constexpr OddPrimePowerTable ODD_PRIME_POWERS =
    odd_divisor_detail::build<336>(odd_divisor_detail::Entries::odd_prime_powers);
using PrimePowerMask = DivisorMask<336>;

// The entries of that table that are primes, not higher powers.
inline constexpr PrimePowerMask PRIME_ENTRIES = [] {
    PrimePowerMask primes{};
    for (std::size_t i = 0; i < ODD_PRIME_POWERS.count_up_to[DIVISOR_LIMIT - 1]; ++i) {
        if (ODD_PRIME_POWERS.prime_entry[i] == i) primes.words[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    return primes;
}();
static_assert([] {
    int primes = 0;
    for (std::uint64_t word : PRIME_ENTRIES.words) primes += std::popcount(word);
    return primes;
}() == 302);

// The 1000 odd numbers below 2000, 1 included.
using OddNumberTable = OddDivisorTable<1008>;
inline constexpr OddNumberTable ODD_NUMBERS = odd_divisor_detail::build<1008>(odd_divisor_detail::Entries::odd_numbers);
using OddNumberMask = DivisorMask<1008>;

static_assert(ODD_PRIME_POWERS.count_up_to[DIVISOR_LIMIT - 1] == 323);
static_assert(odd_divisor_detail::lists_each_odd_prime_power_once(ODD_PRIME_POWERS));
static_assert(ODD_PRIME_POWERS.divisor[0] == 3 && ODD_PRIME_POWERS.divisor[3] == 9 &&
              ODD_PRIME_POWERS.divisor[322] == 1999);
static_assert(ODD_PRIME_POWERS.prime_entry[3] == 0 && ODD_PRIME_POWERS.prime_entry[322] == 322);
static_assert(ODD_PRIME_POWERS.inverse64[0] * 3 == 1 && ODD_PRIME_POWERS.inverse32[322] * 1999u == 1);
static_assert(ODD_NUMBERS.count_up_to[DIVISOR_LIMIT - 1] == 1000 && ODD_NUMBERS.divisor[999] == 1999);
