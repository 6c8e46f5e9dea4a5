#include "rule/cpu_features.h"

#include <span>

#include "rule/kernels_in_this_build.h"

#if COFACTOR_AARCH64_KERNELS && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace cofactor_count {

namespace {

struct CpuFeature {
    std::string_view name;
    bool (*present)();
};

// One table per architecture, one entry per feature name the kernels of that
// architecture list. A platform without a table runs the portable kernel
// only, which needs none.
#if COFACTOR_X86_KERNELS
// __builtin_cpu_supports takes only a string literal, hence one entry per
// name; it also asks the operating system whether it saves the wider
// registers.
#define COFACTOR_X86_FEATURE(name) \
    CpuFeature { name, [] { return __builtin_cpu_supports(name) != 0; } }
constexpr CpuFeature KNOWN_FEATURES[] = {
    COFACTOR_X86_FEATURE("popcnt"),  COFACTOR_X86_FEATURE("bmi"),      COFACTOR_X86_FEATURE("sse4.1"),
    COFACTOR_X86_FEATURE("avx2"),    COFACTOR_X86_FEATURE("avx512f"),  COFACTOR_X86_FEATURE("avx512bw"),
    COFACTOR_X86_FEATURE("avx512vnni"),
};
#undef COFACTOR_X86_FEATURE
constexpr std::span<const CpuFeature> FEATURES = KNOWN_FEATURES;
#elif COFACTOR_AARCH64_KERNELS && defined(__linux__)
// Linux reports the Arm extensions as bits of the auxiliary vector.
#define COFACTOR_AARCH64_FEATURE(name, hwcap_bit) \
    CpuFeature { name, [] { return (getauxval(AT_HWCAP) & (hwcap_bit)) != 0; } }
constexpr CpuFeature KNOWN_FEATURES[] = {
    COFACTOR_AARCH64_FEATURE("simd", HWCAP_ASIMD),
    COFACTOR_AARCH64_FEATURE("sve", HWCAP_SVE),
};
#undef COFACTOR_AARCH64_FEATURE
constexpr std::span<const CpuFeature> FEATURES = KNOWN_FEATURES;
#else
constexpr std::span<const CpuFeature> FEATURES;
#endif

const CpuFeature* find_feature(std::string_view name) {
    for (const CpuFeature& feature : FEATURES) {
        if (feature.name == name) return &feature;
    }
    return nullptr;
}

// Whether `holds` is true of each name of a comma-separated list; an empty
// name (a stray comma) is a name no check knows.
template <typename Predicate>
bool all_names(std::string_view list, Predicate holds) {
    if (list.empty()) return true;
    for (;;) {
        const std::size_t comma = list.find(',');
        if (!holds(list.substr(0, comma))) return false;
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

}  // namespace

bool cpu_supports_all(std::string_view features) {
#if COFACTOR_X86_KERNELS
    __builtin_cpu_init();
#endif
    return all_names(features, [](std::string_view name) {
        const CpuFeature* feature = find_feature(name);
        return feature != nullptr && feature->present();
    });
}

bool cpu_features_known(std::string_view features) {
    return all_names(features, [](std::string_view name) { return find_feature(name) != nullptr; });
}

}  // namespace cofactor_count
