/*
 * Each generator fills a vector of int64_t values, and a table ties them to names so that callers
 * can build one family at a time with value_family. The random ones seed their own mt19937_64 and
 * share no generator state, so a result depends only on its arguments. Adding, dropping or
 * reordering a draw changes the later values for the same seed. Products are tested by dividing
 * INT64_TOP or a cap before multiplying.
 */
#include "support/value_families.h"

#include <limits>
#include <random>

namespace {

constexpr std::int64_t THRESHOLD = 1'000'000'000'000'000;
constexpr std::int64_t INT64_TOP = std::numeric_limits<std::int64_t>::max();

// mt19937_64's output is fixed by the standard; the library distributions are
// not, so values are drawn with plain arithmetic to stay identical everywhere.
std::uint64_t draw_below(std::mt19937_64& random, std::uint64_t bound) { return random() % bound; }

// A uniformly drawn element; the index fits size_t on 32-bit targets too.
int pick(std::mt19937_64& random, const std::vector<int>& pool) {
    // An empty pool would make the bound zero and the modulo undefined.
    return pool[static_cast<std::size_t>(draw_below(random, pool.size()))];
}

std::vector<int> primes_below(int limit) {
    std::vector<int> primes;
    for (int candidate = 2; candidate < limit; ++candidate) {
        bool prime = true;
        for (int p : primes) {
            // The primes found so far are in ascending order, so once p * p passes the candidate
            // no divisor can remain: 29 is accepted after trying 2, 3 and 5.
            if (p * p > candidate) break;
            if (candidate % p == 0) { prime = false; break; }
        }
        if (prime) primes.push_back(candidate);
    }
    return primes;
}

void add_with_neighbours(std::vector<std::int64_t>& out, std::int64_t centre) {
    for (std::int64_t delta = -2; delta <= 2; ++delta) {
        // Only the upper end is guarded, so centre must be at least two above the int64_t minimum.
        if (delta > 0 && centre > INT64_TOP - delta) continue;
        out.push_back(centre + delta);
    }
}

}  // namespace

std::vector<std::int64_t> boundary_values() {
    std::vector<std::int64_t> out;
    for (std::int64_t i = 1; i <= 9300; ++i) {
        // The last multiple that fits is 9223 for both centres; later rounds add nothing. Values
        // repeat for i up to 4, where the two neighbourhoods overlap.
        if (i <= INT64_TOP / THRESHOLD) add_with_neighbours(out, i * THRESHOLD);
        if (i <= INT64_TOP / (THRESHOLD + 1)) add_with_neighbours(out, i * (THRESHOLD + 1));
    }
    for (std::int64_t v : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min() + 1,
                           std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, INT64_TOP - 1, INT64_TOP}) {
        out.push_back(v);
    }
    return out;
}

std::vector<std::int64_t> uniform_values(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<std::int64_t> out(count);
    // The cast keeps all 64 bits, so about half the values are negative.
    for (auto& v : out) v = static_cast<std::int64_t>(random());
    return out;
}

std::vector<std::int64_t> uniform_large_values(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<std::int64_t> out(count);
    const auto span = static_cast<std::uint64_t>(INT64_TOP - THRESHOLD);
    // The draw is at most span - 1, which puts v between THRESHOLD + 1 and INT64_TOP inclusive.
    for (auto& v : out) v = THRESHOLD + 1 + static_cast<std::int64_t>(draw_below(random, span));
    return out;
}

std::vector<std::int64_t> near_threshold_values(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<std::int64_t> out(count);
    for (auto& v : out) {
        // Up to a few thousand times the threshold, spread over the scales.
        const std::uint64_t scale = std::uint64_t{1} << draw_below(random, 13);
        // The scale is a power of two from 1 to 4096, each equally likely, so low values are
        // favoured. The largest sum stays below 4097 * 10^15, inside int64_t.
        v = THRESHOLD + static_cast<std::int64_t>(draw_below(random, scale * static_cast<std::uint64_t>(THRESHOLD)));
    }
    return out;
}

std::vector<std::int64_t> smooth_values(std::size_t count, std::uint64_t seed) {
    static const std::vector<int> small_primes = primes_below(60);
    static const std::vector<int> primes = primes_below(2000);
    std::mt19937_64 random(seed);
    std::vector<std::int64_t> out;
    out.reserve(count);
    while (out.size() < count) {
        const std::vector<int>& pool = draw_below(random, 4) == 0 ? primes : small_primes;
        std::int64_t n = 1;
        for (;;) {
            const std::int64_t p = pick(random, pool);
            // The first prime that does not fit ends the product. With primes below 2000 it has
            // then passed INT64_TOP / 1999, about 4.6 * 10^15; much larger primes could stop it
            // below THRESHOLD.
            if (n > INT64_TOP / p) break;
            n *= p;
        }
        if (n > THRESHOLD) out.push_back(n);
    }
    return out;
}

std::vector<std::int64_t> smooth_near_threshold_values(std::size_t count, std::uint64_t seed) {
    static const std::vector<int> small_primes = primes_below(40);
    std::mt19937_64 random(seed);
    std::vector<std::int64_t> out;
    out.reserve(count);
    while (out.size() < count) {
        const std::int64_t cap = THRESHOLD * static_cast<std::int64_t>(1 + draw_below(random, 9300));
        std::int64_t n = 1;
        // A prime that does not fit is skipped, not final, since a smaller one may still fit: 37
        // can fail where 2 succeeds. The fourth miss in total ends the product, close under the
        // cap.
        for (int misses = 0; misses < 4;) {
            const std::int64_t p = pick(random, small_primes);
            if (n > cap / p) {
                ++misses;
                continue;
            }
            n *= p;
        }
        // A cap equal to THRESHOLD can never yield a value, so such rounds are dropped and drawn
        // again.
        if (n > THRESHOLD) out.push_back(n);
    }
    return out;
}

std::vector<std::int64_t> prime_power_values(std::size_t count, std::uint64_t seed) {
    static const std::vector<int> primes = primes_below(2000);
    std::mt19937_64 random(seed);
    std::vector<std::int64_t> out;
    out.reserve(count);
    for (int p : primes) {
        // Starts at the square and stops at the last power that fits, 2^62 for 2. All of these are
        // kept even when count is smaller, so count is a minimum here.
        for (std::int64_t power = p; power <= INT64_TOP / p; power *= p) out.push_back(power * p);
    }
    while (out.size() < count) {
        const std::int64_t p = pick(random, primes);
        std::int64_t power = 1;
        const std::uint64_t exponent = 1 + draw_below(random, 12);
        // Large primes stop before the drawn exponent: 1999 gets no further than its fifth power.
        for (std::uint64_t k = 0; k < exponent && power <= INT64_TOP / p; ++k) power *= p;
        // Any factor up to room keeps the product in range. For 1999^5 room is 288, for 2^12 it is
        // 2^51 - 1.
        const std::int64_t room = INT64_TOP / power;
        const std::int64_t factor = 1 + static_cast<std::int64_t>(draw_below(random, static_cast<std::uint64_t>(room)));
        out.push_back(power * factor);
    }
    return out;
}

namespace {

struct FamilyMaker {
    const char* name;
    std::vector<std::int64_t> (*make)(std::size_t scale, std::uint64_t seed);
};

// The differing seed offsets give each random family its own sequence from one seed. The lambdas
// must stay captureless to convert to the function pointer.
constexpr FamilyMaker FAMILY_MAKERS[] = {
    {"boundaries", [](std::size_t, std::uint64_t) { return boundary_values(); }},
    {"uniform", [](std::size_t scale, std::uint64_t seed) { return uniform_values(scale, seed); }},
    {"uniform_large", [](std::size_t scale, std::uint64_t seed) { return uniform_large_values(scale, seed + 1); }},
    {"near_threshold", [](std::size_t scale, std::uint64_t seed) { return near_threshold_values(scale, seed + 2); }},
    {"smooth", [](std::size_t scale, std::uint64_t seed) { return smooth_values(scale, seed + 3); }},
    {"smooth_near_threshold",
     [](std::size_t scale, std::uint64_t seed) { return smooth_near_threshold_values(scale / 4, seed + 5); }},
    {"prime_powers", [](std::size_t scale, std::uint64_t seed) { return prime_power_values(scale, seed + 4); }},
};

}  // namespace

std::vector<std::string> value_family_names() {
    std::vector<std::string> names;
    for (const FamilyMaker& maker : FAMILY_MAKERS) names.emplace_back(maker.name);
    return names;
}

ValueFamily value_family(std::string_view name, std::size_t scale, std::uint64_t seed) {
    for (const FamilyMaker& maker : FAMILY_MAKERS) {
        // The string_view comparison is by content, and only the matching maker runs.
        if (maker.name == name) return {maker.name, maker.make(scale, seed)};
    }
    return {std::string(name), {}};
}
