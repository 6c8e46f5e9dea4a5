// The rule against the plain one-remainder-per-candidate loop on many
// generated values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "rule/divisor_rule.h"
#include "support/reference_rule.h"
#include "support/value_families.h"

namespace {

// Random values per family; COFACTOR_TEST_SCALE lowers it for slow targets.
std::size_t values_per_family() {
    if (const char* text = std::getenv("COFACTOR_TEST_SCALE")) return std::strtoull(text, nullptr, 10);
    return 200'000;
}

TEST(RuleDifferential, MatchesPlainLoopOnEveryFamily) {
    for (const ValueFamily& family : all_value_families(values_per_family(), 20261213)) {
        int mismatches = 0;
        for (std::int64_t n : family.values) {
            const std::int32_t expected = reference_count(n);
            const std::int32_t actual = count_large_cofactor_divisors(n);
            if (expected != actual && ++mismatches <= 5) {
                ADD_FAILURE() << family.name << ": n = " << n << " gives " << actual << ", plain loop " << expected;
            }
        }
        EXPECT_EQ(mismatches, 0) << family.name;
    }
}

}  // namespace
