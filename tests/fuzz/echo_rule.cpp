// The rule as the driver fuzz target sees it: each answer is the low 32 bits
// of its value. Cheap, so long runs of cases cost little (the rule has a fuzz
// target of its own). Small values give the answers the real rule gives (0 to
// 1999) and so take the writer's usual path, while the fuzzer can still pick
// any int32_t answer, so the writer's formatting is tried on every width and
// sign. Odd values stand for the ones that need counting, so that the
// fuzzer mixes blocks the reading thread answers itself with blocks it hands
// over.
#include "rule/divisor_rule.h"

#include <cstddef>

std::int32_t count_large_cofactor_divisors(std::int64_t n) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(n)));
}

void count_large_cofactor_divisors(std::span<const std::int64_t> values, std::span<std::int32_t> answers) {
    for (std::size_t i = 0; i < values.size(); ++i) answers[i] = count_large_cofactor_divisors(values[i]);
}

std::size_t values_needing_count(std::span<const std::int64_t> values) {
    std::size_t odd = 0;
    for (const std::int64_t value : values) odd += static_cast<std::size_t>(value & 1);
    return odd;
}
