// Hand-checked answers at the points where the rule turns.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include <cofactor-count/divisor_rule.h>

namespace {

// Checks the public counting function against a fixed table, with no reference loop involved, so
// an error shared by the kernels and that loop would still show here. The rows together pin down
// the rule: a divisor d from 1 to 1999 counts when n / d is strictly above T, and n equal to T
// gets one extra point.
struct RuleCase {
    // Spans the whole signed range; the minimum has no positive counterpart in 64 bits, so its row
    // also covers code that would negate n.
    std::int64_t n;
    std::int32_t answer;
    const char* why;
};

// Row multipliers must stay at 9223 or below, since 9224 * T passes the int64 maximum. For 3 * T,
// candidates 1 and 2 leave 3T and 1.5T and count, while 3 leaves exactly T and does not, giving 2.
constexpr std::int64_t T = 1'000'000'000'000'000;

// For n = i*(T+1) a divisor d counts exactly when d <= i, and
// T+1 = 7*11*13*211*241*2161*9091, which fixes the small divisors below.
const RuleCase rule_cases[] = {
    {0, 0, "every candidate divides 0 but every quotient is 0"},
    {-1, 0, "negative values never qualify"},
    {1, 0, "small positive"},
    {T - 1, 0, "just below the threshold"},
    {T, 1, "only the extra point for the threshold itself"},
    {T + 1, 1, "candidate 1 alone"},
    {T + 2, 1, "candidate 2 leaves exactly (T+2)/2 < T"},
    {2 * T, 1, "candidate 2 leaves exactly T: not counted, no extra point"},
    {3 * T, 2, "candidates 1 and 2"},
    {2 * (T + 1), 2, "candidates 1 and 2"},
    {7 * (T + 1), 2, "divisors up to 7 are 1 and 7"},
    {77 * (T + 1), 6, "1, 7, 11, 13, 49, 77"},
    {std::int64_t{1'000'000'000'000'000'000}, 28, "the 2^a*5^b below 1000"},
    {1001 * T, 89, "every divisor below 1001 of 1001*10^15"},
    {1999 * T, 33, "divisors of 2^15*5^15 below 1999 (1999 itself leaves exactly T)"},
    {2000 * T, 33, "candidate 2000 would leave exactly T but is never tried"},
    {2001 * T, 106, "all divisors below 2000 of 3*23*29*10^15"},
    {1999 * (T + 1), 13, "divisors of 1999*(T+1) up to 1999"},
    {2000 * (T + 1), 99, "every divisor up to 1999 counts; 2000 is never tried"},
    {2001 * (T + 1), 39, "every divisor below 2000 counts"},
    {9223 * (T + 1), 18, "the largest multiple of T+1 in range"},
    {std::int64_t{1} << 62, 11, "2^0 .. 2^10"},
    {std::int64_t{720'720'000'000'000'000}, 158, "highly composite"},
    {std::numeric_limits<std::int64_t>::max() - 1, 4, "2*3*715827883*2147483647: 1, 2, 3, 6"},
    {std::numeric_limits<std::int64_t>::max(), 8, "1, 7, 49, 73, 127, 337, 511, 889"},
    {std::numeric_limits<std::int64_t>::min(), 0, "powers of two divide, but quotients are negative"},
    {std::numeric_limits<std::int64_t>::min() + 1, 0, "most negative odd value"},
};

TEST(RuleTable, AnswersAtTurningPoints) {
    for (const RuleCase& c : rule_cases) {
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, so one run shows
        // which turning points broke. Only the kernel in use is exercised.
        EXPECT_EQ(cofactor_count::count_large_cofactor_divisors(c.n), c.answer) << "n = " << c.n << " (" << c.why << ")";
    }
}

}  // namespace
