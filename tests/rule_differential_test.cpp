// The rule against the plain one-remainder-per-candidate loop on many
// generated values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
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

// Each kernel in the build is held to the plain loop directly, not only the
// one this CPU would pick; the reference answers are computed once.
TEST(RuleDifferential, EveryKernelMatchesPlainLoopOnEveryFamily) {
    for (const ValueFamily& family : all_value_families(values_per_family(), 20261213)) {
        std::vector<std::int32_t> expected(family.values.size());
        for (std::size_t i = 0; i < family.values.size(); ++i) expected[i] = reference_count(family.values[i]);

        for (const RuleKernel* kernel_entry : rule_kernels()) {
            const RuleKernel& kernel = *kernel_entry;
            if (!kernel.supported()) {
                std::cout << "note: this CPU cannot run kernel " << kernel.name << "; it goes untested here\n";
                continue;
            }
            int mismatches = 0;
            for (std::size_t i = 0; i < family.values.size(); ++i) {
                const std::int32_t actual = kernel.count(family.values[i]);
                if (actual != expected[i] && ++mismatches <= 5) {
                    ADD_FAILURE() << kernel.name << ", " << family.name << ": n = " << family.values[i] << " gives "
                                  << actual << ", plain loop " << expected[i];
                }
            }
            EXPECT_EQ(mismatches, 0) << kernel.name << ", " << family.name;
        }
    }
}

TEST(RuleDifferential, PublicEntryUsesASupportedKernel) {
    EXPECT_TRUE(selected_rule_kernel().supported());
    for (std::int64_t n : boundary_values()) ASSERT_EQ(count_large_cofactor_divisors(n), reference_count(n)) << n;
}

}  // namespace
