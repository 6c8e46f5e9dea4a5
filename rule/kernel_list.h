// The kernels compiled into this build.
#pragma once

#include "rule/rule_kernels.h"

// The vector kernels need x86 intrinsics and per-function target attributes.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define COFACTOR_X86_KERNELS 1
#else
#define COFACTOR_X86_KERNELS 0
#endif

extern const RuleKernel PORTABLE_KERNEL;
#if COFACTOR_X86_KERNELS
extern const RuleKernel SSE41_KERNEL;
extern const RuleKernel AVX2_KERNEL;
extern const RuleKernel AVX512_KERNEL;
#endif
