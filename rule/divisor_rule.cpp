#include <cofactor-count/divisor_rule.h>

#include <atomic>
#include <cstddef>
#include <iterator>

#include "rule/cpu_features.h"
#include "rule/kernels_in_this_build.h"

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
using CountManyFunction = void (*)(std::span<const std::int64_t>, std::int32_t*);

std::int32_t choose_kernel_then_count(std::int64_t n);
void choose_kernel_then_count_many(std::span<const std::int64_t> values, std::int32_t* answers);

// What every count calls: at first a stand-in that chooses the kernel and
// puts the kernel's own function here, so later calls pay one indirect call
// and no check. Atomic, so that threads making their first counts together,
// each storing the same function, do not race; relaxed, since the function
// reads nothing another thread wrote (the kernels' tables are constants).
std::atomic<CountFunction> count_function{choose_kernel_then_count};
// The same for many values at once, set together with count_function.
std::atomic<CountManyFunction> count_many_function{choose_kernel_then_count_many};
// The kernel that function belongs to, once one has been chosen or named.
std::atomic<const RuleKernel*> active_kernel{nullptr};

const RuleKernel& settle_active_kernel() {
    const RuleKernel* kernel = active_kernel.load(std::memory_order_relaxed);
    if (kernel == nullptr) {
        kernel = &fastest_supported_rule_kernel();
        active_kernel.store(kernel, std::memory_order_relaxed);
    }
    count_function.store(kernel->count, std::memory_order_relaxed);
    count_many_function.store(kernel->count_many, std::memory_order_relaxed);
    return *kernel;
}

std::int32_t choose_kernel_then_count(std::int64_t n) { return settle_active_kernel().count(n); }

void choose_kernel_then_count_many(std::span<const std::int64_t> values, std::int32_t* answers) {
    settle_active_kernel().count_many(values, answers);
}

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
    count_many_function.store(kernel.count_many, std::memory_order_relaxed);
    return true;
}

const RuleKernel& rule_kernel_in_use() { return settle_active_kernel(); }

std::int32_t count_large_cofactor_divisors(std::int64_t n) {
    return count_function.load(std::memory_order_relaxed)(n);
}

void count_large_cofactor_divisors(std::span<const std::int64_t> values, std::span<std::int32_t> answers) {
    count_many_function.load(std::memory_order_relaxed)(values, answers.data());
}

}  // namespace cofactor_count
