// Building and writing the view every changing command answers with: it must fit well inside
// one 25 ms frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>

#include "quillmark/app/view.hpp"
#include "quillmark/fixture_editing.hpp"

namespace {

namespace model = varnel::model;
using namespace quillmark;

// Strips of 10 rgb pixels, patched one after another, and dimmers, alternating.
LiveState rig_of(std::size_t fixtures) {
    LiveState live;
    live.rig = default_rig();
    std::uint32_t serial = 0;
    const IdSource ids = [&]() -> model::Result<model::Id> {
        std::array<std::uint8_t, 16> bytes{};
        ++serial;
        bytes[12] = static_cast<std::uint8_t>(serial >> 24);
        bytes[13] = static_cast<std::uint8_t>(serial >> 16);
        bytes[14] = static_cast<std::uint8_t>(serial >> 8);
        bytes[15] = static_cast<std::uint8_t>(serial);
        return make_v4_id(bytes);
    };
    for (std::size_t i = 0; i < fixtures; ++i) {
        (void)add_fixture(live.rig.project, i % 2 == 1, 10, ids);
    }
    std::uint16_t universe = 1;
    std::uint16_t address = 1;
    for (model::Fixture& fixture : live.rig.project.fixtures) {
        const std::uint16_t width = fixture.def_id == dimmer_def_id ? 1 : 40;
        if (address + width - 1 > 512) {
            ++universe;
            address = 1;
        }
        fixture.patch = model::Patch{std::nullopt, universe, address};
        address = static_cast<std::uint16_t>(address + width);
    }
    return live;
}

app::App make_app(LiveState live) {
    return app::App(std::nullopt, RigLock{},
                    OutputHandle(std::make_shared<SharedOutput>(std::move(live)), std::thread()),
                    std::nullopt);
}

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
        live.test.held.set(ChannelAddress{static_cast<std::uint16_t>(1 + i / 512),
                                          static_cast<std::uint16_t>(1 + i % 512)},
                           static_cast<std::uint8_t>(i));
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
