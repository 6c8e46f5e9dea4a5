// Naming a kernel: finding it, the CPU check behind rule_kernel_supported,
// and forcing it on the public entry point.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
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
        if (!rule_kernel_supported(*kernel)) continue;
        ASSERT_TRUE(use_rule_kernel(*kernel)) << kernel->name;
        EXPECT_EQ(&rule_kernel_in_use(), kernel);
        for (std::size_t i = 0; i < values.size(); ++i) {
            ASSERT_EQ(count_large_cofactor_divisors(values[i]), expected[i]) << kernel->name << ", n = " << values[i];
        }
    }
    ASSERT_TRUE(use_rule_kernel(fastest_supported_rule_kernel()));
}

// A stand-in needing what the kernel in use needs and one feature more that
// no CPU has, so that it is refused on any machine for the one missing name.
TEST(RuleKernelChoice, AKernelTheCpuCannotRunIsRefused) {
    const RuleKernel& before = rule_kernel_in_use();
    std::string features = before.features;
    features.append(features.empty() ? "" : ",").append("no-such-feature");
    const RuleKernel unrunnable = {"unrunnable", features.c_str(), [](std::int64_t) { return std::int32_t{-1}; }};
    EXPECT_FALSE(rule_kernel_supported(unrunnable));
    EXPECT_FALSE(use_rule_kernel(unrunnable));
    EXPECT_EQ(&rule_kernel_in_use(), &before);
    EXPECT_EQ(count_large_cofactor_divisors(std::int64_t{1'000'000'000'000'000'000}), 28);
}

}  // namespace
