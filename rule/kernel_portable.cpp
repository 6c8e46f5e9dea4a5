// Runs anywhere: one 64-bit multiply and compare per entry, sixteen entries
// between checks of the count.
#include "rule/kernels_in_this_build.h"
#include "rule/small_divisors.h"

namespace cofactor_count {

namespace {

// Odd divisors enumerated before sweeping all odd numbers instead: below 64 uniform values slow down.
constexpr int PORTABLE_ENUMERATION_LIMIT = 64;

void mark_dividing_entries(std::uint64_t n, const OddDivisorColumns& table, int count, std::uint64_t* mask) {
    for (int word = 0; word * 64 < count; ++word) {
        std::uint64_t bits = 0;
        for (int bit = 0; bit < 64 && word * 64 + bit < count; bit += TABLE_BATCH) {
            const int first = word * 64 + bit;
            std::uint64_t batch = 0;
            for (int j = 0; j < TABLE_BATCH; ++j) {
                batch |= std::uint64_t{n * table.inverse64[first + j] <= table.limit64[first + j]} << j;
            }
            bits |= batch << bit;
        }
        mask[word] = bits;
    }
}

std::int32_t count(std::int64_t n) {
    return count_with<mark_dividing_entries, EnumerateOneByOne<PORTABLE_ENUMERATION_LIMIT>>(n);
}

}  // namespace

const RuleKernel PORTABLE_KERNEL = {"portable", "", count};

}  // namespace cofactor_count
