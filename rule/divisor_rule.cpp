#include "rule/divisor_rule.h"

#include "rule/rule_kernels.h"

namespace {

std::int32_t count_by_trial_division(std::int64_t n) {
    std::int32_t count = 0;
    for (std::int64_t i = 1; i < DIVISOR_LIMIT; ++i) {
        if (n % i == 0 && n / i > QUOTIENT_THRESHOLD) ++count;
    }
    if (n == QUOTIENT_THRESHOLD) ++count;
    return count;
}

bool always_supported() { return true; }

const RuleKernel kernels[] = {
    {"portable", always_supported, count_by_trial_division},
};

}  // namespace

std::span<const RuleKernel> rule_kernels() { return kernels; }

const RuleKernel& selected_rule_kernel() {
    static const RuleKernel& chosen = [] () -> const RuleKernel& {
        for (auto it = std::rbegin(kernels); it != std::rend(kernels); ++it) {
            if (it->supported()) return *it;
        }
        return kernels[0];
    }();
    return chosen;
}

std::int32_t count_large_cofactor_divisors(std::int64_t n) {
    static const auto count = selected_rule_kernel().count;
    return count(n);
}
