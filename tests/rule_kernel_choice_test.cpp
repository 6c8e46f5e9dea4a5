// Naming a kernel: finding it, the CPU check behind `supported`, and forcing
// it on the public entry point.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "rule/cpu_features.h"
#include "rule/divisor_rule.h"
#include "rule/rule_kernels.h"
#include "support/reference_rule.h"
#include "support/value_families.h"

namespace {

TEST(RuleKernelChoice, FindsEveryKernelByItsExactName) {
    for (const RuleKernel* kernel : rule_kernels()) EXPECT_EQ(find_rule_kernel(kernel->name), kernel) << kernel->name;
    for (std::string_view name : {"", "AVX2", "avx", "portable ", "sse4", "simd", "avx512vnni,"}) {
        EXPECT_EQ(find_rule_kernel(name), nullptr) << '"' << name << '"';
    }
}

// A misspelt feature would quietly keep its kernel from ever running.
TEST(RuleKernelChoice, EveryKernelNeedsOnlyFeaturesTheCpuCheckKnows) {
    for (const RuleKernel* kernel : rule_kernels()) {
        EXPECT_TRUE(cpu_features_known(kernel->features)) << kernel->name << ": " << kernel->features;
        EXPECT_EQ(kernel->supported(), cpu_supports_all(kernel->features)) << kernel->name;
    }
}

TEST(RuleKernelChoice, UnknownOrEmptyFeatureNamesAreNeverSupported) {
    EXPECT_TRUE(cpu_supports_all(""));
    for (std::string_view list : {"avx2x", "popcnt,", ",popcnt", "popcnt,,bmi", "popcnt, bmi", "AVX2"}) {
        EXPECT_FALSE(cpu_features_known(list)) << '"' << list << '"';
        EXPECT_FALSE(cpu_supports_all(list)) << '"' << list << '"';
    }
}

TEST(RuleKernelChoice, ANamedKernelServesThePublicEntry) {
    const std::vector<std::int64_t> values = boundary_values();
    std::vector<std::int32_t> expected(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) expected[i] = reference_count(values[i]);
    for (const RuleKernel* kernel : rule_kernels()) {
        if (!kernel->supported()) continue;
        ASSERT_TRUE(use_rule_kernel(*kernel)) << kernel->name;
        EXPECT_EQ(&active_rule_kernel(), kernel);
        for (std::size_t i = 0; i < values.size(); ++i) {
            ASSERT_EQ(count_large_cofactor_divisors(values[i]), expected[i]) << kernel->name << ", n = " << values[i];
        }
    }
    ASSERT_TRUE(use_rule_kernel(selected_rule_kernel()));
}

TEST(RuleKernelChoice, AKernelTheCpuCannotRunIsRefused) {
    const RuleKernel& before = active_rule_kernel();
    const RuleKernel unrunnable = {"unrunnable", "no-such-feature", [] { return false; }, nullptr};
    EXPECT_FALSE(use_rule_kernel(unrunnable));
    EXPECT_EQ(&active_rule_kernel(), &before);
    EXPECT_EQ(count_large_cofactor_divisors(std::int64_t{1'000'000'000'000'000'000}), 28);
}

}  // namespace
