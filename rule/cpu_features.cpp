#include "rule/cpu_features.h"

#include <span>

#include "rule/kernel_list.h"

namespace {

struct CpuFeature {
    std::string_view name;
    bool (*present)();
};

// __builtin_cpu_supports takes only a string literal, hence one entry per
// name the kernels use.
#if COFACTOR_X86_KERNELS
#define COFACTOR_CPU_FEATURE(name) \
    CpuFeature { name, [] { return __builtin_cpu_supports(name) != 0; } }
constexpr CpuFeature KNOWN_FEATURES[] = {
    COFACTOR_CPU_FEATURE("popcnt"),  COFACTOR_CPU_FEATURE("bmi"),      COFACTOR_CPU_FEATURE("sse4.1"),
    COFACTOR_CPU_FEATURE("avx2"),    COFACTOR_CPU_FEATURE("avx512f"),  COFACTOR_CPU_FEATURE("avx512bw"),
    COFACTOR_CPU_FEATURE("avx512vnni"),
};
#undef COFACTOR_CPU_FEATURE
constexpr std::span<const CpuFeature> FEATURES = KNOWN_FEATURES;
#else
constexpr std::span<const CpuFeature> FEATURES;  // only the portable kernel, which needs none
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
