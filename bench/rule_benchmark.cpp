// Time per value of each rule kernel and of the plain loop, on the same
// value sets.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <cofactor-count/rule_kernels.h>
#include "support/reference_rule.h"
#include "support/value_families.h"

namespace {

// Many more values than a branch predictor can learn: over a few thousand
// values, repeated, it learns enough of them to halve the time per value.
constexpr std::size_t VALUES = std::size_t{1} << 20;

const std::vector<ValueFamily>& families() {
    static const std::vector<ValueFamily> sets = {
        {"uniform_large", uniform_large_values(VALUES, 1)},
        {"uniform", uniform_values(VALUES, 2)},
        {"smooth", smooth_values(VALUES, 3)},
        {"near_threshold", near_threshold_values(VALUES, 4)},
    };
    return sets;
}

template <typename Count>
void run_over(benchmark::State& state, const std::vector<std::int64_t>& values, Count count) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(count(values[i]));
        i = (i + 1) % values.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void register_all() {
    for (const ValueFamily& family : families()) {
        benchmark::RegisterBenchmark(("plain_loop/" + family.name).c_str(), [&family](benchmark::State& state) {
            run_over(state, family.values, reference_count);
        });
        for (const cofactor_count::RuleKernel* kernel : cofactor_count::rule_kernels()) {
            if (!cofactor_count::rule_kernel_supported(*kernel)) continue;
            benchmark::RegisterBenchmark((std::string(kernel->name) + "/" + family.name).c_str(),
                                         [&family, kernel](benchmark::State& state) {
                                             run_over(state, family.values, kernel->count);
                                         });
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::AddCustomContext("rule kernel chosen", cofactor_count::fastest_supported_rule_kernel().name);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
