// The rule against the plain one-remainder-per-candidate loop on many
// generated values: every kernel in the build, and the public entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <cofactor-count/divisor_rule.h>
#include <cofactor-count/rule_kernels.h>
#include "support/reference_rule.h"
#include "support/value_families.h"

namespace {

// Random values per family; COFACTOR_TEST_SCALE lowers it for slow targets.
std::size_t values_per_family() {
    if (const char* text = std::getenv("COFACTOR_TEST_SCALE")) return static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
    return 200'000;
}

// One family of values with the plain loop's answers. ctest runs every test
// in a process of its own, and the plain loop takes most of a test's time, so
// the tests go family by family: each process generates and answers the one
// family it checks, and checks every kernel on it.
struct FamilyWithAnswers {
    ValueFamily family;
    std::vector<std::int32_t> expected;
};

const FamilyWithAnswers& family_with_answers(const std::string& name) {
    static std::map<std::string, FamilyWithAnswers> made;
    auto found = made.find(name);
    if (found == made.end()) {
        ValueFamily family = value_family(name, values_per_family(), 20261213);
        std::vector<std::int32_t> expected(family.values.size());
        for (std::size_t i = 0; i < family.values.size(); ++i) expected[i] = reference_count(family.values[i]);
        found = made.emplace(name, FamilyWithAnswers{std::move(family), std::move(expected)}).first;
    }
    return found->second;
}

class FamilyDifferential : public testing::TestWithParam<std::string> {
  protected:
    static const FamilyWithAnswers& family() { return family_with_answers(GetParam()); }
};

// A kernel this CPU cannot run is named in the test's output, so that a
// machine lacking it does not pass the test silently.
TEST_P(FamilyDifferential, EveryKernelMatchesPlainLoop) {
    const FamilyWithAnswers& set = family();
    for (const cofactor_count::RuleKernel* kernel : cofactor_count::rule_kernels()) {
        if (!cofactor_count::rule_kernel_supported(*kernel)) {
            std::cout << "this CPU cannot run kernel " << kernel->name << " (" << kernel->features << "): not checked\n";
            continue;
        }
        int mismatches = 0;
        for (std::size_t i = 0; i < set.family.values.size(); ++i) {
            const std::int32_t actual = kernel->count(set.family.values[i]);
            if (actual != set.expected[i] && ++mismatches <= 5) {
                ADD_FAILURE() << kernel->name << ", " << set.family.name << ": n = " << set.family.values[i]
                              << " gives " << actual << ", plain loop " << set.expected[i];
            }
        }
        EXPECT_EQ(mismatches, 0) << kernel->name << ", " << set.family.name;
    }
}

// Many values at once through the public entry, on every kernel this CPU
// runs: small and large ones mixed in every order, cut into spans of every
// length from 1 to 300 and of lengths around the stretches the function
// works in, with answers past each span watched for stray writes. A value's
// answer must not depend on which values share its span.
TEST_P(FamilyDifferential, ManyAtOnceMatchesPlainLoop) {
    std::vector<std::size_t> lengths = {0, 255, 256, 257, 511, 1000, 4099};
    for (std::size_t length = 1; length <= 300; ++length) lengths.push_back(length);
    constexpr std::int32_t UNTOUCHED = -7;
    const FamilyWithAnswers& set = family();
    const std::vector<std::int64_t>& values = set.family.values;
    for (const cofactor_count::RuleKernel* kernel : cofactor_count::rule_kernels()) {
        if (!cofactor_count::use_rule_kernel(*kernel)) continue;
        std::vector<std::int32_t> answers(values.size() + 1, UNTOUCHED);
        std::size_t start = 0;
        for (std::size_t cut = 0; start < values.size(); ++cut) {
            const std::size_t length = std::min(lengths[cut % std::size(lengths)], values.size() - start);
            cofactor_count::count_large_cofactor_divisors(std::span(values).subspan(start, length),
                                                          std::span(answers).subspan(start, length));
            start += length;
            ASSERT_EQ(answers[start], UNTOUCHED)
                << kernel->name << ", " << set.family.name << ": written past a span ending at " << start;
        }
        int mismatches = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (answers[i] != set.expected[i] && ++mismatches <= 5) {
                ADD_FAILURE() << kernel->name << ", " << set.family.name << ": n = " << values[i] << " gives "
                              << answers[i] << ", plain loop " << set.expected[i];
            }
        }
        EXPECT_EQ(mismatches, 0) << kernel->name << ", " << set.family.name;
    }
    ASSERT_TRUE(cofactor_count::use_rule_kernel(cofactor_count::fastest_supported_rule_kernel()));
}

// Family names are already valid test names.
std::string family_name(const testing::TestParamInfo<std::string>& info) { return info.param; }

INSTANTIATE_TEST_SUITE_P(EveryFamily, FamilyDifferential, testing::ValuesIn(value_family_names()), family_name);

TEST(RuleDifferential, PublicEntryUsesASupportedKernel) {
    EXPECT_TRUE(cofactor_count::rule_kernel_supported(cofactor_count::fastest_supported_rule_kernel()));
    for (std::int64_t n : boundary_values()) ASSERT_EQ(cofactor_count::count_large_cofactor_divisors(n), reference_count(n)) << n;
}

}  // namespace
