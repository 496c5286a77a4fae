// Parsing keypad lines: the largest range, and a range followed by thousands of exceptions.
#include <benchmark/benchmark.h>

#include <string>
#include <variant>

#include "quillmark/keypad.hpp"

namespace {

void parse(benchmark::State& state, const std::string& line) {
    for (auto _ : state) {
        auto result = quillmark::parse_keypad_line(line, 1);
        if (!result) {
            state.SkipWithError("the line did not parse");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}

void BM_KeypadWholeRange(benchmark::State& state) {
    parse(state, "1/1 thru 64/512");
}

// "1/1 thru 64/512" and then n exceptions " - u/c" spread over the range.
void BM_KeypadManyExceptions(benchmark::State& state) {
    std::string line = "1/1 thru 64/512";
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        line += " - " + std::to_string(i % 64 + 1) + "/" + std::to_string(i / 64 % 512 + 1);
    }
    parse(state, line);
}

}  // namespace

BENCHMARK(BM_KeypadWholeRange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeypadManyExceptions)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
