// A module loaded at run time that answers through the library it was
// linked with, as a database function would.
#include <cstdint>

#include <cofactor-count/divisor_rule.h>

extern "C" std::int32_t module_count(std::int64_t n) { return cofactor_count::count_large_cofactor_divisors(n); }
