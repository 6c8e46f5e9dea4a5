// Writes a benchmark input: a count and that many values from one family.
// Usage: make_cases FAMILY COUNT SEED  (FAMILY: uniform, uniform_large, smooth,
// near_threshold, prime_powers, floor)
//
// floor is uniform_large negated: the same digits and a sign, but every value
// is at or below 10^15, so the program only reads and writes. Set beside
// uniform_large it shows how much of the time the rule itself takes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/value_families.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_cases FAMILY COUNT SEED\n");
        return 2;
    }
    const std::string family = argv[1];
    const std::size_t count = std::strtoull(argv[2], nullptr, 10);
    const std::uint64_t seed = std::strtoull(argv[3], nullptr, 10);
    std::vector<std::int64_t> values;
    if (family == "uniform") values = uniform_values(count, seed);
    else if (family == "uniform_large") values = uniform_large_values(count, seed);
    else if (family == "smooth") values = smooth_values(count, seed);
    else if (family == "near_threshold") values = near_threshold_values(count, seed);
    else if (family == "prime_powers") values = prime_power_values(count, seed);
    else if (family == "floor") {
        values = uniform_large_values(count, seed);
        for (std::int64_t& v : values) v = -v;
    }
    else {
        std::fprintf(stderr, "make_cases: unknown family %s\n", family.c_str());
        return 2;
    }
    std::printf("%zu\n", values.size());
    for (std::int64_t v : values) std::printf("%lld\n", static_cast<long long>(v));
    return 0;
}
