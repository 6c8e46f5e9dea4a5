// The rule against the plain one-remainder-per-candidate loop on many
// generated values, once per kernel in the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "rule/divisor_rule.h"
#include "rule/rule_kernels.h"
#include "support/reference_rule.h"
#include "support/value_families.h"

namespace {

// Random values per family; COFACTOR_TEST_SCALE lowers it for slow targets.
std::size_t values_per_family() {
    if (const char* text = std::getenv("COFACTOR_TEST_SCALE")) return static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
    return 200'000;
}

struct FamilyWithAnswers {
    ValueFamily family;
    std::vector<std::int32_t> expected;
};

// Generated, and answered by the plain loop, once for every kernel's test.
const std::vector<FamilyWithAnswers>& families_with_answers() {
    static const std::vector<FamilyWithAnswers> sets = [] {
        std::vector<FamilyWithAnswers> all;
        for (ValueFamily& family : all_value_families(values_per_family(), 20261213)) {
            std::vector<std::int32_t> expected(family.values.size());
            for (std::size_t i = 0; i < family.values.size(); ++i) expected[i] = reference_count(family.values[i]);
            all.push_back({std::move(family), std::move(expected)});
        }
        return all;
    }();
    return sets;
}

// Each kernel by name, so that the test's name and its parameter say which.
std::vector<const char*> kernel_names() {
    std::vector<const char*> names;
    for (const RuleKernel* kernel : rule_kernels()) names.push_back(kernel->name);
    return names;
}

class KernelDifferential : public testing::TestWithParam<const char*> {};

TEST_P(KernelDifferential, MatchesPlainLoopOnEveryFamily) {
    const RuleKernel* found = find_rule_kernel(GetParam());
    ASSERT_NE(found, nullptr) << GetParam();
    const RuleKernel& kernel = *found;
    if (!kernel.supported()) GTEST_SKIP() << "this CPU cannot run kernel " << kernel.name << " (" << kernel.features << ")";
    for (const FamilyWithAnswers& set : families_with_answers()) {
        int mismatches = 0;
        for (std::size_t i = 0; i < set.family.values.size(); ++i) {
            const std::int32_t actual = kernel.count(set.family.values[i]);
            if (actual != set.expected[i] && ++mismatches <= 5) {
                ADD_FAILURE() << set.family.name << ": n = " << set.family.values[i] << " gives " << actual
                              << ", plain loop " << set.expected[i];
            }
        }
        EXPECT_EQ(mismatches, 0) << set.family.name;
    }
}

// Test names allow letters, digits and underscores only.
std::string test_name(const testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryKernel, KernelDifferential, testing::ValuesIn(kernel_names()),
                         test_name);

// Many values at once: small and large ones mixed in every order, cut into
// spans of lengths around the stretches the function works in, with
// answers past each span watched for stray writes.
TEST(RuleDifferential, ManyAtOnceMatchesPlainLoop) {
    const std::size_t lengths[] = {0, 1, 2, 255, 256, 257, 511, 1000, 4099};
    constexpr std::int32_t UNTOUCHED = -7;
    for (const FamilyWithAnswers& set : families_with_answers()) {
        const std::vector<std::int64_t>& values = set.family.values;
        std::vector<std::int32_t> answers(values.size() + 1, UNTOUCHED);
        std::size_t start = 0;
        for (std::size_t cut = 0; start < values.size(); ++cut) {
            const std::size_t length = std::min(lengths[cut % std::size(lengths)], values.size() - start);
            count_large_cofactor_divisors(std::span(values).subspan(start, length),
                                          std::span(answers).subspan(start, length));
            start += length;
            ASSERT_EQ(answers[start], UNTOUCHED) << set.family.name << ": written past a span ending at " << start;
        }
        int mismatches = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (answers[i] != set.expected[i] && ++mismatches <= 5) {
                ADD_FAILURE() << set.family.name << ": n = " << values[i] << " gives " << answers[i] << ", plain loop "
                              << set.expected[i];
            }
        }
        EXPECT_EQ(mismatches, 0) << set.family.name;
    }
}

// The values the rule says it need not count are those the plain loop
// answers with nothing but the threshold's extra point: any value above the
// threshold has at least the candidate 1.
TEST(RuleDifferential, ValuesNeedingCountAreThoseWithALargeCofactor) {
    const auto needs_count = [](std::int64_t n) { return reference_count(n) != 0 && n != QUOTIENT_THRESHOLD; };
    for (std::int64_t n : boundary_values()) {
        ASSERT_EQ(values_needing_count(std::span(&n, 1)), needs_count(n) ? 1U : 0U) << n;
    }
    for (const FamilyWithAnswers& set : families_with_answers()) {
        const std::vector<std::int64_t>& values = set.family.values;
        std::size_t expected = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            expected += set.expected[i] != 0 && values[i] != QUOTIENT_THRESHOLD ? 1 : 0;
        }
        EXPECT_EQ(values_needing_count(values), expected) << set.family.name;
    }
}

TEST(RuleDifferential, PublicEntryUsesASupportedKernel) {
    EXPECT_TRUE(selected_rule_kernel().supported());
    for (std::int64_t n : boundary_values()) ASSERT_EQ(count_large_cofactor_divisors(n), reference_count(n)) << n;
}

}  // namespace
