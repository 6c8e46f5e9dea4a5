/*
 * Counts a whole block's answers in one call, then puts them into the writer in order.
 */
#include "driver/case_answerer.h"

#include <algorithm>

#include <cofactor-count/divisor_rule.h>

// Clamped to at least 1: take() compares after storing, so 0 would never match.
CaseAnswerer::CaseAnswerer(AnswerWriter& writer, std::size_t block_values)
    : writer_(writer), block_values_(std::clamp<std::size_t>(block_values, 1, BLOCK_VALUES)) {}

bool CaseAnswerer::answer_repeatedly(std::int64_t value, std::uint64_t times) {
    // Draining first puts the earlier values' answers before these.
    return drain() && writer_.put_repeated(cofactor_count::count_large_cofactor_divisors(value), times);
}

bool CaseAnswerer::answer_block() {
    cofactor_count::count_large_cofactor_divisors({values_, filled_}, {answers_, filled_});
    const std::size_t answered = filled_;
    filled_ = 0;
    for (std::size_t i = 0; i < answered; ++i) {
        if (!writer_.put(answers_[i])) {
            write_failed_ = true;
            return false;
        }
    }
    return true;
}
