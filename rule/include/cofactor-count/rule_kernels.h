// The implementations of the counting rule compiled into this build. All give
// the same answers; they differ in the instruction sets they need. The
// fastest one the CPU supports is chosen at the first count, unless one has
// been named before that.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace cofactor_count {

struct RuleKernel {
    const char* name;
    const char* features;  // the CPU features it needs, comma-separated as in a target attribute
    std::int32_t (*count)(std::int64_t n);
};

// Every kernel in this build, the portable one first and the fastest last.
std::span<const RuleKernel* const> rule_kernels();

// Whether this CPU, and the operating system for the wider registers, offers
// every feature `kernel` lists. A feature the check does not know counts as
// missing, so that a kernel is never run on a guess.
bool rule_kernel_supported(const RuleKernel& kernel);

// The fastest kernel this CPU supports.
const RuleKernel& fastest_supported_rule_kernel();

// The kernel of that name in this build, supported or not; null if none.
const RuleKernel* find_rule_kernel(std::string_view name);

// Makes count_large_cofactor_divisors use `kernel` instead of the fastest
// one, for benchmarks and for tests of one kernel end to end. Returns false,
// changing nothing, when this CPU cannot run it. Call it before the first
// count, and before starting any thread that counts: counts already made, or
// under way in other threads, may have used another kernel (with the same
// answers, since every kernel gives the same).
[[nodiscard]] bool use_rule_kernel(const RuleKernel& kernel);

// The kernel count_large_cofactor_divisors uses: the one given to
// use_rule_kernel, or else the fastest this CPU supports.
const RuleKernel& rule_kernel_in_use();

}  // namespace cofactor_count
