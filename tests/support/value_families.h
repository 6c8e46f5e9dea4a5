// Deterministic sets of case values that exercise the counting rule where it
// is easy to get wrong. Shared by the differential tests and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ValueFamily {
    std::string name;
    std::vector<std::int64_t> values;
};

// Every i*10^15 and i*(10^15+1) for i up to 9300, with neighbours, and the
// ends of the int64_t range.
std::vector<std::int64_t> boundary_values();

// Uniform over all of int64_t.
std::vector<std::int64_t> uniform_values(std::size_t count, std::uint64_t seed);

// Uniform over (10^15, 2^63).
std::vector<std::int64_t> uniform_large_values(std::size_t count, std::uint64_t seed);

// Just above 10^15, where only the smallest candidates can count.
std::vector<std::int64_t> near_threshold_values(std::size_t count, std::uint64_t seed);

// Products of small primes above 10^15: many divisors below 2000.
std::vector<std::int64_t> smooth_values(std::size_t count, std::uint64_t seed);

// Products of small primes in (10^15, 9300 * 10^15], where the bound on the
// candidates that can count is below 2000.
std::vector<std::int64_t> smooth_near_threshold_values(std::size_t count, std::uint64_t seed);

// Powers of primes below 2000, bare and times small or random factors.
std::vector<std::int64_t> prime_power_values(std::size_t count, std::uint64_t seed);

// The names of the families above, without generating any.
std::vector<std::string> value_family_names();

// The family of that name, `scale` values if it is a random one; empty for a
// name not in value_family_names().
ValueFamily value_family(std::string_view name, std::size_t scale, std::uint64_t seed);
