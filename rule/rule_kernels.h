// The implementations of the counting rule compiled into this build. All give
// the same answers; they differ in the instruction sets they need. One is
// chosen once, from the CPU's features, and serves every call.
#pragma once

#include <cstdint>
#include <span>

struct RuleKernel {
    const char* name;
    bool (*supported)();  // whether this CPU can run it
    std::int32_t (*count)(std::int64_t n);
};

// Every kernel in this build, the portable one first and the fastest last.
std::span<const RuleKernel* const> rule_kernels();

// The fastest kernel this CPU supports.
const RuleKernel& selected_rule_kernel();
