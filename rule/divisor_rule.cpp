#include <cofactor-count/divisor_rule.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <iterator>

#include "rule/cpu_features.h"
#include "rule/kernels_in_this_build.h"
#include "rule/small_divisors.h"

namespace cofactor_count {

namespace {

const RuleKernel* const kernels[] = {
    &PORTABLE_KERNEL,
#if COFACTOR_X86_KERNELS
    &SSE41_KERNEL,
    &AVX2_KERNEL,
    &AVX512_KERNEL,
    &AVX512_VNNI_KERNEL,
#endif
#if COFACTOR_AARCH64_KERNELS
    &NEON_KERNEL,
#endif
};

using CountFunction = std::int32_t (*)(std::int64_t);

std::int32_t choose_kernel_then_count(std::int64_t n);

// What every count calls: at first a stand-in that chooses the kernel and
// puts the kernel's own function here, so later calls pay one indirect call
// and no check. Atomic, so that threads making their first counts together,
// each storing the same function, do not race; relaxed, since the function
// reads nothing another thread wrote (the kernels' tables are constants).
std::atomic<CountFunction> count_function{choose_kernel_then_count};
// The kernel that function belongs to, once one has been chosen or named.
std::atomic<const RuleKernel*> active_kernel{nullptr};

const RuleKernel& settle_active_kernel() {
    const RuleKernel* kernel = active_kernel.load(std::memory_order_relaxed);
    if (kernel == nullptr) {
        kernel = &fastest_supported_rule_kernel();
        active_kernel.store(kernel, std::memory_order_relaxed);
    }
    count_function.store(kernel->count, std::memory_order_relaxed);
    return *kernel;
}

std::int32_t choose_kernel_then_count(std::int64_t n) { return settle_active_kernel().count(n); }

}  // namespace

std::span<const RuleKernel* const> rule_kernels() { return kernels; }

bool rule_kernel_supported(const RuleKernel& kernel) { return cpu_supports_all(kernel.features); }

const RuleKernel& fastest_supported_rule_kernel() {
    static const RuleKernel& chosen = []() -> const RuleKernel& {
        for (auto it = std::rbegin(kernels); it != std::rend(kernels); ++it) {
            if (rule_kernel_supported(**it)) return **it;
        }
        return PORTABLE_KERNEL;
    }();
    return chosen;
}

const RuleKernel* find_rule_kernel(std::string_view name) {
    for (const RuleKernel* kernel : kernels) {
        if (kernel->name == name) return kernel;
    }
    return nullptr;
}

bool use_rule_kernel(const RuleKernel& kernel) {
    if (!rule_kernel_supported(kernel)) return false;
    active_kernel.store(&kernel, std::memory_order_relaxed);
    count_function.store(kernel.count, std::memory_order_relaxed);
    return true;
}

const RuleKernel& rule_kernel_in_use() { return settle_active_kernel(); }

std::int32_t count_large_cofactor_divisors(std::int64_t n) {
    return count_function.load(std::memory_order_relaxed)(n);
}

void count_large_cofactor_divisors(std::span<const std::int64_t> values, std::span<std::int32_t> answers) {
    // Values at or below the threshold, half of all int64 values drawn at
    // random, are answered without a branch; the others are noted and counted
    // after, together. Telling the two apart value by value, a branch
    // mispredicted on every other random value, cost more than the counting
    // of the small ones.
    constexpr std::size_t STRETCH = 256;
    std::uint16_t above[STRETCH];
    const CountFunction count = count_function.load(std::memory_order_relaxed);
    for (std::size_t start = 0; start < values.size(); start += STRETCH) {
        const std::size_t length = std::min(STRETCH, values.size() - start);
        const std::int64_t* stretch = values.data() + start;
        std::int32_t* stretch_answers = answers.data() + start;
        std::size_t counted = 0;
        for (std::size_t i = 0; i < length; ++i) {
            stretch_answers[i] = answer_at_or_below_threshold(stretch[i]);
            above[counted] = static_cast<std::uint16_t>(i);
            counted += above_threshold(stretch[i]) ? 1 : 0;
        }
        for (std::size_t j = 0; j < counted; ++j) stretch_answers[above[j]] = count(stretch[above[j]]);
    }
}

}  // namespace cofactor_count
