// The rule as the driver fuzz target sees it: each answer is the low 32 bits
// of its value. Cheap, so long runs of cases cost little (the rule has a fuzz
// target of its own). Small values give the answers the real rule gives (0 to
// 1999) and so take the writer's usual path, while the fuzzer can still pick
// any int32_t answer, so the writer's formatting is tried on every width and
// sign.
#include <cofactor-count/divisor_rule.h>

#include <cstddef>

namespace cofactor_count {

std::int32_t count_large_cofactor_divisors(std::int64_t n) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(n)));
}

void count_large_cofactor_divisors(std::span<const std::int64_t> values, std::span<std::int32_t> answers) {
    for (std::size_t i = 0; i < values.size(); ++i) answers[i] = count_large_cofactor_divisors(values[i]);
}

}  // namespace cofactor_count
