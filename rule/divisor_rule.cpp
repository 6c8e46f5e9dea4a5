#include "rule/divisor_rule.h"

#include <iterator>

#include "rule/kernel_list.h"

namespace {

const RuleKernel* const kernels[] = {
    &PORTABLE_KERNEL,
#if COFACTOR_X86_KERNELS
    &SSE41_KERNEL,
    &AVX2_KERNEL,
    &AVX512_KERNEL,
#endif
};

}  // namespace

std::span<const RuleKernel* const> rule_kernels() { return kernels; }

const RuleKernel& selected_rule_kernel() {
    static const RuleKernel& chosen = []() -> const RuleKernel& {
        for (auto it = std::rbegin(kernels); it != std::rend(kernels); ++it) {
            if ((*it)->supported()) return **it;
        }
        return PORTABLE_KERNEL;
    }();
    return chosen;
}

std::int32_t count_large_cofactor_divisors(std::int64_t n) {
    // Chosen once; every later call goes straight to the kernel.
    static const auto count = selected_rule_kernel().count;
    return count(n);
}
