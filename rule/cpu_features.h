// Which instruction-set extensions this CPU offers, asked by the names the
// compilers' target attribute takes, so that a kernel lists its features
// once: for the compiler, and for the check at start-up.
#pragma once

#include <string_view>

namespace cofactor_count {

// Whether the CPU, and the operating system for the wider registers,
// supports every feature of a comma-separated list (the empty list: yes).
// A name this check does not know counts as unsupported.
bool cpu_supports_all(std::string_view features);

// Whether this check knows every name in the list, so that a kernel cannot
// be left out by a misspelt feature without a test saying so.
bool cpu_features_known(std::string_view features);

}  // namespace cofactor_count
