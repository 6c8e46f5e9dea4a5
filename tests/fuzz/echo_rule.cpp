// The rule as the driver fuzz target sees it: each answer is the low 32 bits
// of its value with the top bit flipped. Cheap, so long runs of cases cost
// little (the rule has a fuzz target of its own), and the fuzzer can pick
// answers from the whole int32_t range, where the real rule only gives 0 to
// 1999, so the writer's formatting is tried on every width and sign. The flip
// makes the common small values give the longest lines, so a huge count fills
// the writer's buffer, and meets the sink's limit, in fewer cases.
#include "rule/divisor_rule.h"

std::int32_t count_large_cofactor_divisors(std::int64_t n) {
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(n));
    return static_cast<std::int32_t>(low ^ 0x8000'0000u);
}
