// Uses the installed counting rule as another program would, and holds its
// answers to the plain loop: edge values and generated ones, through the
// one-value and the many-values counts, on every kernel this CPU runs; and,
// given the path of counting_module, through a module loaded at run time.
// Usage: library_consumer [counting_module path]
#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include <cofactor-count/divisor_rule.h>
#include <cofactor-count/rule_kernels.h>

#include "../support/reference_rule.h"

namespace {

constexpr std::int64_t THRESHOLD = 1'000'000'000'000'000;
constexpr std::int64_t INT64_MAXIMUM = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t INT64_MINIMUM = std::numeric_limits<std::int64_t>::min();

// The ends of the range, the threshold, and the multiples of the threshold
// and of one above it, with their neighbours: where a count can be off by one.
std::vector<std::int64_t> edge_values() {
    std::vector<std::int64_t> values = {INT64_MINIMUM, INT64_MINIMUM + 1, -THRESHOLD, -1, 0, 1, 2, 1999, 2000,
                                        THRESHOLD - 1, THRESHOLD, THRESHOLD + 1, 1'000'000'000'000'000'000,
                                        INT64_MAXIMUM - 1, INT64_MAXIMUM};
    for (std::int64_t i = 1; i <= INT64_MAXIMUM / (THRESHOLD + 1); ++i) {
        for (const std::int64_t base : {i * THRESHOLD, i * (THRESHOLD + 1)}) {
            for (const std::int64_t step : {-1, 0, 1}) values.push_back(base + step);
        }
    }
    return values;
}

struct SplitMix64 {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e37'79b9'7f4a'7c15);
        z = (z ^ (z >> 30)) * 0xbf58'476d'1ce4'e5b9;
        z = (z ^ (z >> 27)) * 0x94d0'49bb'1331'11eb;
        return z ^ (z >> 31);
    }
    // Uniform enough in [low, high] for test values.
    std::int64_t between(std::int64_t low, std::int64_t high) {
        const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
        const std::uint64_t offset = span == std::numeric_limits<std::uint64_t>::max() ? next() : next() % (span + 1);
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + offset);
    }
};

// Any int64_t; any value above the threshold; and products of small primes
// above it, which have many divisors below 2000.
std::vector<std::int64_t> generated_values(std::size_t per_family) {
    SplitMix64 random{20261214};
    std::vector<std::int64_t> values;
    for (std::size_t i = 0; i < per_family; ++i) values.push_back(random.between(INT64_MINIMUM, INT64_MAXIMUM));
    for (std::size_t i = 0; i < per_family; ++i) values.push_back(random.between(THRESHOLD + 1, INT64_MAXIMUM));
    constexpr std::int64_t primes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23};
    for (std::size_t i = 0; i < per_family; ++i) {
        std::int64_t smooth = 1;
        while (smooth < 1'000'000) smooth *= primes[random.next() % std::size(primes)];
        values.push_back(smooth * random.between(THRESHOLD / smooth, INT64_MAXIMUM / smooth));
    }
    return values;
}

struct Checker {
    std::span<const std::int64_t> values;
    std::span<const std::int32_t> expected;
    int mismatches = 0;

    void compare(const std::string& route, std::span<const std::int32_t> answers) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (answers[i] == expected[i]) continue;
            if (++mismatches <= 10) {
                std::fprintf(stderr, "library_consumer: %s: n = %lld gives %d, the plain loop %d\n", route.c_str(),
                             static_cast<long long>(values[i]), answers[i], expected[i]);
            }
        }
    }
};

void check_kernel(Checker& checker, const std::string& kernel) {
    std::vector<std::int32_t> answers(checker.values.size());
    for (std::size_t i = 0; i < checker.values.size(); ++i) {
        answers[i] = cofactor_count::count_large_cofactor_divisors(checker.values[i]);
    }
    checker.compare(kernel + ", one value", answers);

    // The whole set at once, and in pieces of lengths that start and end
    // anywhere, into answers that start out wrong.
    std::vector<std::int32_t> many(checker.values.size(), -1);
    cofactor_count::count_large_cofactor_divisors(checker.values, many);
    checker.compare(kernel + ", many values", many);
    std::fill(many.begin(), many.end(), -1);
    for (std::size_t start = 0, length = 1; start < checker.values.size(); start += length, length = length * 3 + 1) {
        const std::size_t piece = std::min(length, checker.values.size() - start);
        cofactor_count::count_large_cofactor_divisors(checker.values.subspan(start, piece),
                                                      std::span(many).subspan(start, piece));
    }
    checker.compare(kernel + ", many values in pieces", many);
}

bool check_module(Checker& checker, const char* path) {
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "library_consumer: %s\n", dlerror());
        return false;
    }
    using CountFunction = std::int32_t (*)(std::int64_t);
    const auto count = reinterpret_cast<CountFunction>(dlsym(module, "module_count"));
    if (count == nullptr) {
        std::fprintf(stderr, "library_consumer: %s has no module_count\n", path);
        return false;
    }
    std::vector<std::int32_t> answers(checker.values.size());
    for (std::size_t i = 0; i < checker.values.size(); ++i) answers[i] = count(checker.values[i]);
    checker.compare("module", answers);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::int64_t> values = edge_values();
    const std::vector<std::int64_t> generated = generated_values(20'000);
    values.insert(values.end(), generated.begin(), generated.end());
    std::vector<std::int32_t> expected(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) expected[i] = reference_count(values[i]);
    Checker checker{values, expected};

    std::string kernels_run;
    for (const cofactor_count::RuleKernel* kernel : cofactor_count::rule_kernels()) {
        if (!cofactor_count::use_rule_kernel(*kernel)) continue;
        if (cofactor_count::find_rule_kernel(kernel->name) != kernel) {
            std::fprintf(stderr, "library_consumer: kernel %s is not found by its name\n", kernel->name);
            return 1;
        }
        check_kernel(checker, kernel->name);
        kernels_run += std::string(" ") + kernel->name;
    }
    if (kernels_run.empty()) {
        std::fprintf(stderr, "library_consumer: this CPU runs none of the kernels\n");
        return 1;
    }
    if (argc > 1 && !check_module(checker, argv[1])) return 1;
    if (checker.mismatches > 0) {
        std::fprintf(stderr, "library_consumer: %d answers differ from the plain loop\n", checker.mismatches);
        return 1;
    }
    std::printf("library_consumer: %zu values as the plain loop answers them, one and many at a time, on kernels%s%s\n",
                values.size(), kernels_run.c_str(), argc > 1 ? ", and through a loaded module" : "");
    return 0;
}
