// Runs anywhere: one 64-bit multiply and compare per entry and value.
#include "rule/kernels_in_this_build.h"
#include "rule/small_divisors.h"

namespace cofactor_count {

namespace {

// Odd divisors enumerated before sweeping all odd numbers instead: below 64 uniform values slow down.
constexpr int PORTABLE_ENUMERATION_LIMIT = 64;

// Each entry's inverse and limit, loaded once, serve `Values` values; each
// value's bits collected in a register and stored once a mask word. The
// count is checked between batches of TABLE_BATCH entries only: checked
// entry by entry, the checks cost as much as the tests.
template <int Values>
void mark_together(const std::uint64_t* n, const OddDivisorColumns& table, int count, std::uint64_t* const* masks) {
    for (int word = 0; word * 64 < count; ++word) {
        std::uint64_t bits[Values] = {};
        for (int bit = 0; bit < 64 && word * 64 + bit < count; bit += TABLE_BATCH) {
            for (int j = 0; j < TABLE_BATCH; ++j) {
                const std::uint64_t inverse = table.inverse64[word * 64 + bit + j];
                const std::uint64_t limit = table.limit64[word * 64 + bit + j];
                for (int v = 0; v < Values; ++v) bits[v] |= std::uint64_t{n[v] * inverse <= limit} << (bit + j);
            }
        }
        for (int v = 0; v < Values; ++v) masks[v][word] = bits[v];
    }
}

void mark_dividing_entries(std::uint64_t n, const OddDivisorColumns& table, int count, std::uint64_t* mask) {
    mark_together<1>(&n, table, count, &mask);
}

// Values tested together, sharing each load of the table.
constexpr int VALUES_A_PASS = 2;

void mark_dividing_entries_of_each(const std::uint64_t* n, const OddDivisorColumns& table, int count,
                                   std::uint64_t* const* masks) {
    mark_together<VALUES_A_PASS>(n, table, count, masks);
}

std::int32_t count(std::int64_t n) {
    return count_with<mark_dividing_entries, EnumerateOneByOne<PORTABLE_ENUMERATION_LIMIT>>(n);
}

void count_many(std::span<const std::int64_t> values, std::int32_t* answers) {
    count_many_with<mark_dividing_entries, VALUES_A_PASS, mark_dividing_entries_of_each,
                    EnumerateOneByOne<PORTABLE_ENUMERATION_LIMIT>>(values, answers);
}

}  // namespace

const RuleKernel PORTABLE_KERNEL = {"portable", "", count, count_many};

}  // namespace cofactor_count
