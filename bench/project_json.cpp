// Whole-project read and pretty write of a large rig (10,000 fixtures and some show content),
// as the rig file is loaded and saved.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "varnel/json/json.hpp"
#include "varnel/json/text_reader.hpp"
#include "varnel/model/project_json.hpp"
#include "varnel/model/universe_limits.hpp"

namespace {

using namespace varnel::model;
namespace json = varnel::json;

// Each of the 16 bytes is (n * 31 + b * 7 + kind) & 0xff, so fixtures (kind 0), groups (1) and
// layers (2) with the same n get different bytes; for n = 2, kind 0, byte 0 is 62 and byte 1 is
// 69.
Id make_id(std::size_t n, std::uint8_t kind) {
    Id id;
    for (std::size_t b = 0; b < 16; ++b) {
        id.bytes[b] = static_cast<std::uint8_t>((n * 31 + b * 7 + kind) & 0xff);
    }
    return id;
}

// The index picks the fixture's shape. Every third fixture (i % 3 == 2) is a one-channel dimmer,
// and the others are strips of 1 + i % 170 pixels, RGB on even i and RGBW on odd. Every fourth
// fixture (i % 4 == 3) stays unpatched. For example, i = 7 gives an 8-pixel RGBW strip with no
// patch.
Fixture make_fixture(std::size_t i) {
    Fixture fixture;
    fixture.id = make_id(i, 0);
    fixture.name = "Fixture " + std::to_string(i + 1);
    if (i % 3 == 2) {
        fixture.def_id = "quillmark/dimmer";
        DmxMode mode{"1ch", {DmxChannel{"Dimmer", DmxAttribute::intensity, false, 0, 0}}, {}};
        fixture.body = DmxBody{mode};
    } else {
        fixture.def_id = "quillmark/strip";
        fixture.body = PixelBody{StripShape{static_cast<std::uint32_t>(1 + i % 170), 0.5f},
                                 i % 2 == 0 ? ColorOrder::rgb : ColorOrder::rgbw};
    }
    fixture.origin = {static_cast<float>(i) * 0.1f, -static_cast<float>(i % 50), 0.0f};
    fixture.rotation = static_cast<float>(i % 360);
    if (i % 4 != 3) {
        // The universe climbs by one every 100 fixtures, so fixture 250 lands in universe 3.
        fixture.patch = Patch{std::nullopt, static_cast<std::uint16_t>(1 + i / 100),
                              static_cast<std::uint16_t>(1 + (i * 5) % channels_per_universe)};
    }
    return fixture;
}

Project make_project(std::size_t fixtures) {
    Project project;
    project.name = "Large rig";
    for (std::size_t i = 0; i < fixtures; ++i) {
        project.fixtures.push_back(make_fixture(i));
    }
    // There are 20 groups, and group g takes every 50th fixture starting at g, so 10,000 fixtures
    // give 200 members per group.
    for (std::size_t g = 0; g < 20; ++g) {
        Group group{make_id(g, 1), "Group " + std::to_string(g), {}, PixelOrder::members, ""};
        for (std::size_t m = g; m < fixtures; m += 50) {
            group.members.push_back(GroupMember{project.fixtures[m].id, std::nullopt});
        }
        project.groups.push_back(std::move(group));
    }
    for (std::size_t l = 0; l < 20; ++l) {
        Layer layer;
        layer.id = make_id(l, 2);
        layer.name = "Layer " + std::to_string(l);
        layer.effect = ChaseEffect{{Color{1, 0, 0}, Color{0, 1, 0}, Color{0, 0, 1}}, 0.25f};
        project.layers.push_back(std::move(layer));
    }
    return project;
}

// The static is built and written on the first call only, so generating the project and writing
// its text stay outside every timed loop.
const std::string& project_text() {
    static const std::string text = json::write_json_pretty(make_project(10000));
    return text;
}

void BM_ProjectRead(benchmark::State& state) {
    const std::string& text = project_text();
    for (auto _ : state) {
        json::TextReader reader(text);
        Project project;
        // A run counts as read only if read_project and reader.finish both succeed. On failure the
        // reader's error becomes the skip message.
        const bool ok = read_project(reader, project) && reader.finish();
        benchmark::DoNotOptimize(project);
        if (!ok) {
            state.SkipWithError(reader.error().display().c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ProjectRead)->Unit(benchmark::kMillisecond);

void BM_ProjectWritePretty(benchmark::State& state) {
    // The project is built once, and each iteration writes it through a fresh Writer.
    const Project project = make_project(10000);
    std::size_t size = 0;
    for (auto _ : state) {
        json::Writer writer(json::Layout::Pretty);
        write_project_pretty(writer, project);
        std::string text = writer.take();
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    // The size comes from the last iteration, and every iteration writes the same unchanged
    // project.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ProjectWritePretty)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
