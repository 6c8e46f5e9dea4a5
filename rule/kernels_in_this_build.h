// Internal to the rule: the kernels compiled into this build, and the test of
// the platform that decides which those are. Each kernel file defines its
// kernel only where this header says its instruction set can be built.
#pragma once

#include <cofactor-count/rule_kernels.h>

// The x86 kernels need the intrinsics and the per-function target attributes
// of GCC and clang.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define COFACTOR_X86_KERNELS 1
#else
#define COFACTOR_X86_KERNELS 0
#endif

// A 64-bit Arm kernel goes under this test, its features named in the Arm
// table of cpu_features.cpp.
#if defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
#define COFACTOR_AARCH64_KERNELS 1
#else
#define COFACTOR_AARCH64_KERNELS 0
#endif

namespace cofactor_count {

extern const RuleKernel PORTABLE_KERNEL;
#if COFACTOR_X86_KERNELS
extern const RuleKernel SSE41_KERNEL;
extern const RuleKernel AVX2_KERNEL;
extern const RuleKernel AVX512_KERNEL;
extern const RuleKernel AVX512_VNNI_KERNEL;
#endif
#if COFACTOR_AARCH64_KERNELS
extern const RuleKernel NEON_KERNEL;
#endif

}  // namespace cofactor_count
