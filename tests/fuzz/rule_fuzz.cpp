// Fuzz target: every kernel this CPU supports, and the public entry point,
// against the plain loop on 64-bit values of the fuzzer's choosing: the
// first alone, then, through the public entry, all of them at once (nine
// bytes a value, up to MAX_VALUES), as the program counts them.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz_bytes.h"
#include "fuzz_check.h"
#include <cofactor-count/divisor_rule.h>
#include <cofactor-count/rule_kernels.h>
#include "support/reference_rule.h"

namespace {

constexpr std::size_t MAX_VALUES = 300;

// Raw values almost never land where answers change, so some inputs are
// steered there: a small divisor times a cofactor near the threshold, either
// sign, or a value near the ends of the range.
std::int64_t value_from(FuzzBytes& bytes) {
    std::uint64_t raw = 0;
    for (int i = 0; i < 8; ++i) raw = raw << 8 | bytes.take();
    const auto low16 = static_cast<std::int16_t>(raw & 0xffff);
    const std::int64_t divisor = 1 + static_cast<std::int64_t>((raw >> 16) % 2100);
    const std::int64_t near_threshold = cofactor_count::QUOTIENT_THRESHOLD + low16;
    switch (bytes.take() % 5) {
        case 1: return divisor * near_threshold;
        case 2: return -divisor * near_threshold;
        case 3: return std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(raw >> 40);
        case 4: return std::numeric_limits<std::int64_t>::min() + static_cast<std::int64_t>(raw >> 40);
        default: return static_cast<std::int64_t>(raw);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes bytes(data, size);
    std::vector<std::int64_t> values{value_from(bytes)};
    while (bytes.left() > 0 && values.size() < MAX_VALUES) values.push_back(value_from(bytes));
    std::vector<std::int32_t> wants(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) wants[i] = reference_count(values[i]);

    const std::int64_t n = values[0];
    const std::int32_t want = wants[0];
    for (const cofactor_count::RuleKernel* kernel : cofactor_count::rule_kernels()) {
        if (!cofactor_count::rule_kernel_supported(*kernel)) continue;
        const std::int32_t got = kernel->count(n);
        FUZZ_CHECK(got == want, "kernel %s gives %" PRId32 " for %" PRId64 ", plain loop %" PRId32, kernel->name, got, n,
                   want);
    }
    const std::int32_t got = cofactor_count::count_large_cofactor_divisors(n);
    FUZZ_CHECK(got == want, "count_large_cofactor_divisors gives %" PRId32 " for %" PRId64 ", plain loop %" PRId32, got,
               n, want);
    std::vector<std::int32_t> answers(values.size());
    cofactor_count::count_large_cofactor_divisors(values, answers);
    for (std::size_t i = 0; i < values.size(); ++i) {
        FUZZ_CHECK(answers[i] == wants[i],
                   "count_large_cofactor_divisors, %zu values at once, gives %" PRId32 " for value %zu, %" PRId64
                   ", plain loop %" PRId32,
                   values.size(), answers[i], i, values[i], wants[i]);
    }
    return 0;
}
