/*
 * Keeps the built scanners in one table, narrowest first, and picks the widest whose check passes
 * on the running CPU.
 */
#include "driver/reading/plain_values.h"

#include <iterator>

namespace {

[[maybe_unused]] bool always_supported() { return true; }

const PlainValuesScanner SCANNERS[] = {
#if COFACTOR_PLAIN_SSE2
    {"sse2", scan_plain_values_sse2, always_supported},
#endif
#if COFACTOR_PLAIN_AVX512
    {"avx512", scan_plain_values_avx512, avx512_plain_values_supported},
    {"avx512vbmi", scan_plain_values_avx512vbmi, avx512vbmi_plain_values_supported},
#endif
    // Keeps the array from being empty where no scanner is built.
    {"", nullptr, nullptr},
};

}  // namespace

// Leaves out the closing entry, whose pointers are null; with no scanner built, 1 - 1 gives an
// empty span.
std::span<const PlainValuesScanner> plain_values_scanners() { return {SCANNERS, std::size(SCANNERS) - 1}; }

const PlainValuesScanner* fastest_plain_values_scanner() {
    const std::span<const PlainValuesScanner> scanners = plain_values_scanners();
    // From the back, so the first supported entry is the widest.
    for (auto it = scanners.rbegin(); it != scanners.rend(); ++it) {
        if (it->supported()) return &*it;
    }
    return nullptr;
}
