// Time per value and bytes a second of reading values from text in memory:
// each plain-value scanner this CPU runs, and read_integer one value at a
// time, on the same lines the program reads (a value and a line end).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/reading/scanf_integer_reader.h"
#include "driver/reading/plain_values.h"
#include "support/value_families.h"

namespace {

// About 330 KB of text: the program reads its input in blocks of 128 KiB,
// which stay in the second-level cache; what comes before them is the
// kernel's copy, not the reader's.
constexpr std::size_t VALUES = std::size_t{1} << 14;

struct Text {
    std::string name;
    std::string bytes;
};

std::string as_lines(const std::vector<std::int64_t>& values) {
    std::string text;
    char line[24];
    for (const std::int64_t value : values) {
        const int length = std::snprintf(line, sizeof line, "%lld\n", static_cast<long long>(value));
        text.append(line, static_cast<std::size_t>(length));
    }
    return text;
}

const std::vector<Text>& texts() {
    static const std::vector<Text> sets = [] {
        std::vector<std::int64_t> floor = uniform_large_values(VALUES, 1);
        for (std::int64_t& value : floor) value = -value;
        // Short values, a dozen to a window, for the scanners' steps that
        // go with the values a window holds.
        std::vector<std::int64_t> small = uniform_values(VALUES, 3);
        for (std::int64_t& value : small) value %= 10'000;
        return std::vector<Text>{{"floor", as_lines(floor)},
                                 {"uniform", as_lines(uniform_values(VALUES, 2))},
                                 {"small", as_lines(small)}};
    }();
    return sets;
}

void count_values(benchmark::State& state, std::size_t read, std::size_t bytes) {
    if (read != VALUES) state.SkipWithError("not every value was read");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(VALUES));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void one_at_a_time(benchmark::State& state, const std::string& text) {
    std::size_t read = 0;
    for (auto _ : state) {
        CaseReader reader(text);
        std::int64_t value = 0;
        for (read = 0; reader.read_integer(value); ++read) benchmark::DoNotOptimize(value);
    }
    count_values(state, read, text.size());
}

// The scanner over all it takes, and read_integer for the rest (the last
// few values, within the scanner's margin of the end).
void many_at_a_time(benchmark::State& state, const std::string& text, PlainValuesScan scan) {
    std::size_t read = 0;
    std::int64_t values[64];
    for (auto _ : state) {
        std::string_view rest = text;
        read = 0;
        for (PlainValuesRead got; (got = scan(rest, values, 64)).values != 0;) {
            benchmark::DoNotOptimize(values);
            read += got.values;
            rest.remove_prefix(got.bytes);
        }
        CaseReader reader(rest);
        for (; reader.read_integer(values[0]); ++read) benchmark::DoNotOptimize(values);
    }
    count_values(state, read, text.size());
}

void register_all() {
    for (const Text& text : texts()) {
        benchmark::RegisterBenchmark(("read_integer/" + text.name).c_str(),
                                     [&text](benchmark::State& state) { one_at_a_time(state, text.bytes); });
        for (const PlainValuesScanner& scanner : plain_values_scanners()) {
            if (!scanner.supported()) continue;
            benchmark::RegisterBenchmark((std::string(scanner.name) + "/" + text.name).c_str(),
                                         [&text, &scanner](benchmark::State& state) {
                                             many_at_a_time(state, text.bytes, scanner.scan);
                                         });
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    const PlainValuesScanner* const chosen = fastest_plain_values_scanner();
    benchmark::AddCustomContext("plain-value scanner chosen", chosen != nullptr ? std::string(chosen->name) : "none");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
