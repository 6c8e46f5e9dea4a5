// Answers case values on the reading thread, in the order they are read: they
// gather in a small block, answered together when it fills (the rule tells
// small values from large ones faster over many at once) and written in
// order. The one-thread batch's answerer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/answer_writer.h"

class CaseAnswerer {
public:
    // Small, so the block stays in the first-level cache.
    static constexpr std::size_t BLOCK_VALUES = 1024;

    // `block_values`: at most BLOCK_VALUES (small ones only in tests).
    explicit CaseAnswerer(AnswerWriter& writer, std::size_t block_values = BLOCK_VALUES);
    CaseAnswerer(const CaseAnswerer&) = delete;
    CaseAnswerer& operator=(const CaseAnswerer&) = delete;

    // Takes the next value, answered once its block fills or at drain().
    // Returns false if a write failed; the writer holds the reason, and
    // nothing more may be given.
    bool take(std::int64_t value) {
        values_[filled_++] = value;
        return filled_ != block_values_ || answer_block();
    }

    // Takes `value` `times` times over, after every value taken so far: the
    // answer is counted once and its line written that many times. Returns
    // false if a write failed, as take() does.
    bool answer_repeatedly(std::int64_t value, std::uint64_t times);

    // Puts the answer to every value taken so far into the writer; the
    // writer is left unflushed. Returns false if a write failed.
    bool drain() { return !write_failed_ && (filled_ == 0 || answer_block()); }

private:
    bool answer_block();

    AnswerWriter& writer_;
    const std::size_t block_values_;
    std::size_t filled_ = 0;
    bool write_failed_ = false;
    std::int64_t values_[BLOCK_VALUES]{};
    std::int32_t answers_[BLOCK_VALUES]{};
};
