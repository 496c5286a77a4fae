// Building and writing the view every changing command answers with: it must fit well inside
// one 25 ms frame.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "quillmark/app/view.hpp"
#include "quillmark/live_state.hpp"
#include "view_rigs.hpp"

namespace {

using namespace quillmark;
using quillmark::bench::make_app;
using quillmark::bench::rig_of;

void BM_ViewOfFixtures(benchmark::State& state) {
    app::App app = make_app(rig_of(static_cast<std::size_t>(state.range(0))));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = app::write_view(app::build_view(app));
        bytes = text->size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ViewOfFixtures)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ViewOfHeldLevels(benchmark::State& state) {
    LiveState live = rig_of(10);
    const auto held = static_cast<std::uint32_t>(state.range(0));
    for (std::uint32_t i = 0; i < held; ++i) {
        live.test.held.set(channel_at_index(i), static_cast<std::uint8_t>(i));
    }
    app::App app = make_app(std::move(live));
    for (auto _ : state) {
        auto text = app::write_view(app::build_view(app));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ViewOfHeldLevels)->Arg(100000)->Unit(benchmark::kMillisecond);

// The part of the view the output thread waits for: the snapshot under the state mutex.
void BM_ViewSnapshotOnly(benchmark::State& state) {
    app::App app = make_app(rig_of(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        auto view = app::build_view(app);
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(BM_ViewSnapshotOnly)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
