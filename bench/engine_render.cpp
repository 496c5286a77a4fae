// One output frame of a large rig: a chase or rainbow rendered over every pixel and mapped into
// its universes. The frame budget is 25 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "alloc_counter.hpp"
#include "varnel/engine/effects.hpp"
#include "varnel/engine/layer.hpp"
#include "varnel/engine/output.hpp"

namespace {

using namespace varnel;

// Strips of 170 RGB pixels, one per universe from 1/1.
model::Project rig(std::uint32_t pixels) {
    model::Project project;
    std::uint16_t universe = 1;
    for (std::uint32_t left = pixels; left > 0; ++universe) {
        const std::uint32_t count = std::min<std::uint32_t>(left, 170);
        model::Fixture fixture;
        fixture.id.bytes[0] = static_cast<std::uint8_t>(universe);
        fixture.id.bytes[1] = static_cast<std::uint8_t>(universe >> 8);
        fixture.body = model::PixelBody{model::StripShape{count, 1.0f}, model::ColorOrder::rgb};
        fixture.patch = model::Patch{std::nullopt, universe, 1};
        project.fixtures.push_back(fixture);
        left -= count;
    }
    return project;
}

model::EffectSpec chase_rgbw() {
    return model::ChaseEffect{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}}, 0};
}
model::EffectSpec rainbow() {
    return model::RainbowEffect{1, 1, 1};
}

// plan_per_frame: build the renderer and the output plan afresh every frame, as the test
// renderer does; otherwise both are built once and only rendering and mapping are timed.
void frame(benchmark::State& state, model::EffectSpec effect, bool plan_per_frame) {
    const auto pixels = static_cast<std::uint32_t>(state.range(0));
    const model::Project project = rig(pixels);
    std::vector<model::Position> positions(pixels);
    for (std::uint32_t i = 0; i < pixels; ++i)
        positions[i].x = static_cast<float>(i);
    model::Modifiers modifiers;
    modifiers.period = 1;
    engine::OutputPlan plan = engine::build_output_plan(project);
    engine::LayerScratch scratch;
    std::vector<engine::Color> colors;
    float t = 0.0f;
    // Warm up the buffers once so the loop measures the steady state.
    auto renderer = engine::make_renderer(effect, {});
    engine::render_layer_into(*renderer, modifiers, positions, t, scratch, colors);
    const long long before = bench_alloc::allocations.load();
    for (auto _ : state) {
        if (plan_per_frame) {
            plan = engine::build_output_plan(project);
            renderer = engine::make_renderer(effect, {});
        }
        engine::render_layer_into(*renderer, modifiers, positions, t, scratch, colors);
        engine::write_frame(plan, colors);
        benchmark::DoNotOptimize(plan.buffers.back().bytes.data());
        t += 0.025f;
    }
    const double allocs = static_cast<double>(bench_alloc::allocations.load() - before);
    state.counters["allocs_per_frame"] =
        benchmark::Counter(allocs / static_cast<double>(state.iterations()));
    state.counters["universes"] = static_cast<double>(plan.buffers.size());
}

void BM_ChaseRgbw(benchmark::State& state) {
    frame(state, chase_rgbw(), false);
}
void BM_Rainbow(benchmark::State& state) {
    frame(state, rainbow(), false);
}
void BM_ChaseRgbwFreshPlan(benchmark::State& state) {
    frame(state, chase_rgbw(), true);
}

BENCHMARK(BM_ChaseRgbw)->Arg(17000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rainbow)->Arg(17000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChaseRgbwFreshPlan)->Arg(17000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
