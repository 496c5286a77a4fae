// The test renderer's per-tick work: a chase frame and its preview, and held levels laid over.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "quillmark/chase.hpp"

namespace {

using namespace quillmark;
namespace model = varnel::model;

// Strips of 500 RGB pixels, each starting a new universe (three universes a strip).
LiveState rig_of(std::int64_t pixels, ChaseKind kind) {
    LiveState live;
    std::uint16_t universe = 1;
    // A strip has up to 500 pixels of three channels, 1500 channels that span three universes, so
    // the next strip starts three universes later. For 17000 pixels that gives 34 strips starting
    // on universes 1, 4, …, 100.
    for (std::int64_t left = pixels; left > 0; left -= 500, universe += 3) {
        model::Fixture strip;
        // The universe number in the last two id bytes gives each strip a distinct id.
        strip.id.bytes[14] = static_cast<std::uint8_t>(universe >> 8);
        strip.id.bytes[15] = static_cast<std::uint8_t>(universe);
        strip.def_id = "quillmark/strip";
        strip.body = model::PixelBody{
            model::StripShape{static_cast<std::uint32_t>(std::min<std::int64_t>(left, 500)), 1.0f},
            model::ColorOrder::rgb};
        strip.patch = model::Patch{std::nullopt, universe, 1};
        live.rig.project.fixtures.push_back(strip);
    }
    live.test.source = SourceChase{kind};
    return live;
}

void render_and_preview(benchmark::State& state, ChaseKind kind) {
    LiveState live = rig_of(state.range(0), kind);
    RenderCache cache;  // held by the output thread for its life
    for (auto _ : state) {
        // Each call renders one 25 ms tick, reusing the cache across iterations the way the output
        // thread does.
        auto rendered = render_frame(live, 0.025, cache);
        auto preview = build_preview(rendered->frame, live.rig.project);
        benchmark::DoNotOptimize(preview.data());
    }
    // Items are pixels, so the report shows pixels per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RenderFrameAndPreviewRgbw(benchmark::State& state) {
    render_and_preview(state, ChaseKind::rgbw);
}
BENCHMARK(BM_RenderFrameAndPreviewRgbw)->Arg(17000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RenderFrameAndPreviewRainbow(benchmark::State& state) {
    render_and_preview(state, ChaseKind::rainbow);
}
BENCHMARK(BM_RenderFrameAndPreviewRainbow)->Arg(17000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ApplyHeldLevels(benchmark::State& state) {
    HeldLevels held;
    const auto count = static_cast<std::uint32_t>(state.range(0));
    for (std::uint32_t i = 0; i < count; ++i) {
        // Levels are i truncated to a byte, so they cycle through 0 to 255.
        held.set(channel_at_index(i), static_cast<std::uint8_t>(i));
    }
    // The blank frame for 100000 pixels (200 strips over universes 1 to 600) is built once, and
    // each iteration copies it so every run lays the levels over blank channels.
    const Frame blank = make_blank_frame(rig_of(100000, ChaseKind::white).rig.project);
    for (auto _ : state) {
        Frame frame = blank;
        apply_held_levels(held, frame);
        benchmark::DoNotOptimize(frame.universes.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ApplyHeldLevels)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
