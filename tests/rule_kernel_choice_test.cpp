// Naming a kernel: finding it, the CPU check behind rule_kernel_supported,
// and forcing it on the public entry point.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rule/cpu_features.h"  // private to the rule, tested here
#include <cofactor-count/divisor_rule.h>
#include <cofactor-count/rule_kernels.h>
#include "support/reference_rule.h"
#include "support/value_families.h"

namespace {

TEST(RuleKernelChoice, FindsEveryKernelByItsExactName) {
    for (const cofactor_count::RuleKernel* kernel : cofactor_count::rule_kernels()) EXPECT_EQ(cofactor_count::find_rule_kernel(kernel->name), kernel) << kernel->name;
    for (std::string_view name : {"", "AVX2", "avx", "portable ", "sse4", "simd", "avx512vnni,"}) {
        EXPECT_EQ(cofactor_count::find_rule_kernel(name), nullptr) << '"' << name << '"';
    }
}

// A misspelt feature would quietly keep its kernel from ever running.
TEST(RuleKernelChoice, EveryKernelNeedsOnlyFeaturesTheCpuCheckKnows) {
    for (const cofactor_count::RuleKernel* kernel : cofactor_count::rule_kernels()) {
        EXPECT_TRUE(cofactor_count::cpu_features_known(kernel->features)) << kernel->name << ": " << kernel->features;
    }
}

TEST(RuleKernelChoice, UnknownOrEmptyFeatureNamesAreNeverSupported) {
    EXPECT_TRUE(cofactor_count::cpu_supports_all(""));
    for (std::string_view list : {"avx2x", "popcnt,", ",popcnt", "popcnt,,bmi", "popcnt, bmi", "AVX2"}) {
        EXPECT_FALSE(cofactor_count::cpu_features_known(list)) << '"' << list << '"';
        EXPECT_FALSE(cofactor_count::cpu_supports_all(list)) << '"' << list << '"';
    }
}

TEST(RuleKernelChoice, ANamedKernelServesThePublicEntry) {
    const std::vector<std::int64_t> values = boundary_values();
    std::vector<std::int32_t> expected(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) expected[i] = reference_count(values[i]);
    for (const cofactor_count::RuleKernel* kernel : cofactor_count::rule_kernels()) {
        if (!cofactor_count::rule_kernel_supported(*kernel)) continue;
        ASSERT_TRUE(cofactor_count::use_rule_kernel(*kernel)) << kernel->name;
        EXPECT_EQ(&cofactor_count::rule_kernel_in_use(), kernel);
        for (std::size_t i = 0; i < values.size(); ++i) {
            ASSERT_EQ(cofactor_count::count_large_cofactor_divisors(values[i]), expected[i]) << kernel->name << ", n = " << values[i];
        }
    }
    ASSERT_TRUE(cofactor_count::use_rule_kernel(cofactor_count::fastest_supported_rule_kernel()));
}

// A stand-in needing what the kernel in use needs and one feature more that
// no CPU has, so that it is refused on any machine for the one missing name.
TEST(RuleKernelChoice, AKernelTheCpuCannotRunIsRefused) {
    const cofactor_count::RuleKernel& before = cofactor_count::rule_kernel_in_use();
    std::string features = before.features;
    features.append(features.empty() ? "" : ",").append("no-such-feature");
    const cofactor_count::RuleKernel unrunnable = {"unrunnable", features.c_str(), [](std::int64_t) { return std::int32_t{-1}; }};
    EXPECT_FALSE(cofactor_count::rule_kernel_supported(unrunnable));
    EXPECT_FALSE(cofactor_count::use_rule_kernel(unrunnable));
    EXPECT_EQ(&cofactor_count::rule_kernel_in_use(), &before);
    EXPECT_EQ(cofactor_count::count_large_cofactor_divisors(std::int64_t{1'000'000'000'000'000'000}), 28);
}

}  // namespace
