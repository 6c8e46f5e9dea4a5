// Per-prime constants for testing which odd primes below DIVISOR_LIMIT divide
// a value, laid out as arrays so one vector load serves several primes.
#pragma once

#include <cstdint>

#include "rule/divisor_rule.h"

inline constexpr int ODD_PRIME_COUNT = 302;  // odd primes below 2000
// Room for whole vectors of up to 16 lanes; the padding lanes carry a prime
// above every candidate, so whatever they report is ignored.
inline constexpr int PADDED_PRIME_COUNT = 304;
inline constexpr std::uint16_t PADDING_PRIME = 0xFFFF;

struct OddPrimeTables {
    // Divisibility by multiplying with the modular inverse (Granlund and
    // Montgomery, "Division by invariant integers using multiplication",
    // 1994; Lemire, Kaser and Kurz, "Faster remainder by direct
    // computation", 2019): for odd p and any x, p divides x exactly when
    // x * p^-1 mod 2^w <= (2^w - 1) / p.
    alignas(64) std::uint64_t inverse64[PADDED_PRIME_COUNT];
    alignas(64) std::uint64_t limit64[PADDED_PRIME_COUNT];
    alignas(64) std::uint32_t inverse32[PADDED_PRIME_COUNT];
    alignas(64) std::uint32_t limit32[PADDED_PRIME_COUNT];
    // The vector kernels first fold a positive int64 into a residue below
    // 2^29 that p divides exactly when it divides the value: with 15-bit
    // limbs x = l0 + l1*2^15 + l2*2^30 + l3*2^45 + l4*2^60, the residue is
    // l0 + l1*c1 + l2*c2 + l3*c3 + l4*c4 where ck = 2^(15k) mod p < 2^11.
    // The pairs (c1, c2) and (c3, c4) sit in the two 16-bit halves of a
    // 32-bit lane, ready for a 16-bit multiply-and-add instruction.
    alignas(64) std::uint32_t fold_low[PADDED_PRIME_COUNT];   // c1 | c2 << 16
    alignas(64) std::uint32_t fold_high[PADDED_PRIME_COUNT];  // c3 | c4 << 16
    std::uint16_t prime[PADDED_PRIME_COUNT];
    // How many odd primes are at most x, for x below DIVISOR_LIMIT.
    std::uint16_t odd_primes_up_to[DIVISOR_LIMIT];
};

namespace odd_prime_detail {

constexpr std::uint64_t inverse_mod_2_64(std::uint64_t odd) {
    std::uint64_t x = odd;  // right to 3 bits; each step doubles that
    for (int step = 0; step < 5; ++step) x *= 2 - odd * x;
    return x;
}

constexpr std::uint32_t power_of_two_mod(int exponent, std::uint32_t p) {
    std::uint32_t r = 1 % p;
    for (int i = 0; i < exponent; ++i) r = (r * 2) % p;
    return r;
}

constexpr OddPrimeTables build() {
    OddPrimeTables t{};
    bool composite[DIVISOR_LIMIT] = {};
    int count = 0;
    for (int p = 2; p < DIVISOR_LIMIT; ++p) {
        if (composite[p]) continue;
        for (int m = p * p; m < DIVISOR_LIMIT; m += p) composite[m] = true;
        if (p == 2) continue;
        const auto up = static_cast<std::uint32_t>(p);
        const std::uint64_t inverse = inverse_mod_2_64(up);
        t.inverse64[count] = inverse;
        t.limit64[count] = UINT64_MAX / up;
        t.inverse32[count] = static_cast<std::uint32_t>(inverse);
        t.limit32[count] = UINT32_MAX / up;
        t.fold_low[count] = power_of_two_mod(15, up) | power_of_two_mod(30, up) << 16;
        t.fold_high[count] = power_of_two_mod(45, up) | power_of_two_mod(60, up) << 16;
        t.prime[count] = static_cast<std::uint16_t>(p);
        ++count;
    }
    for (int i = count; i < PADDED_PRIME_COUNT; ++i) {
        t.prime[i] = PADDING_PRIME;
        t.inverse64[i] = 1;
        t.inverse32[i] = 1;
    }
    std::uint16_t seen = 0;
    for (int x = 0; x < DIVISOR_LIMIT; ++x) {
        if (x > 2 && !composite[x]) ++seen;
        t.odd_primes_up_to[x] = seen;
    }
    return t;
}

}  // namespace odd_prime_detail

inline constexpr OddPrimeTables ODD_PRIMES = odd_prime_detail::build();

static_assert(ODD_PRIMES.odd_primes_up_to[DIVISOR_LIMIT - 1] == ODD_PRIME_COUNT);
static_assert(ODD_PRIMES.prime[0] == 3 && ODD_PRIMES.prime[ODD_PRIME_COUNT - 1] == 1999);
static_assert(ODD_PRIMES.inverse64[0] * 3 == 1 && ODD_PRIMES.inverse32[ODD_PRIME_COUNT - 1] * 1999u == 1);
