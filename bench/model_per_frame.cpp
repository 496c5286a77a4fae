// The model calls the output engine makes on every frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "varnel/model/footprint.hpp"
#include "varnel/model/modifiers.hpp"

namespace {

using namespace varnel::model;

// A single strip of range(0) pixels patched from 1, 1; items processed counts pixels, so the rate
// is addresses listed per second.
void BM_ListPixelAddresses(benchmark::State& state) {
    Fixture strip;
    strip.body =
        PixelBody{StripShape{static_cast<std::uint32_t>(state.range(0)), 1.0f}, ColorOrder::rgb};
    const Patch start{std::nullopt, 1, 1};
    for (auto _ : state) {
        auto addresses = list_pixel_addresses(strip, start);
        benchmark::DoNotOptimize(addresses);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListPixelAddresses)->Arg(1000)->Arg(10000);

// One iteration evaluates the modifiers (two wings) for each of n indices in turn, as done per
// element per frame.
void BM_EvaluateModifiersSpread(benchmark::State& state) {
    Modifiers modifiers;
    modifiers.wings = 2;
    const auto n = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < n; ++i) {
            benchmark::DoNotOptimize(evaluate_modifiers(modifiers, i, n, std::nullopt));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EvaluateModifiersSpread)->Arg(1000);

void BM_ComputeSpreadOffsetsLinear(benchmark::State& state) {
    Modifiers modifiers;
    modifiers.offset = OffsetMode::linear;
    modifiers.angle = 30.0f;
    std::vector<Position> positions;
    // Positions on a 40-wide grid scaled into about -1 to 1: i = 85 gives x = 5 / 20 - 1 = -0.75,
    // y = 2 / 20 - 1 = -0.9.
    for (int i = 0; i < state.range(0); ++i) {
        positions.push_back({static_cast<float>(i % 40) / 20.0f - 1.0f,
                             static_cast<float>(i / 40) / 20.0f - 1.0f, 0.0f});
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(compute_spread_offsets(modifiers, positions));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComputeSpreadOffsetsLinear)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
