// Reads and writes a rig-like document of 10,000 fixtures with our JSON engine, next to
// nlohmann-json parsing and dumping the same text.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "varnel/json/json.hpp"
#include "varnel/model/id_json.hpp"

#ifdef QM_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif

namespace bench {

using varnel::model::Id;
namespace json = varnel::json;

enum class Order : std::uint8_t { Rgb, Grb, Rgbw };
// Names listed in the same order as the enumerators of Order.
inline constexpr std::array<std::string_view, 3> kOrderNames{"rgb", "grb", "rgbw"};

struct Position {
    float x = 0, y = 0, z = 0;
};
struct Patch {
    std::optional<Id> controller;
    std::uint16_t universe = 0;
    std::uint16_t address = 0;
};
struct Channel {
    std::string name;
    bool fine = false;
    std::uint8_t level = 0;
};
struct Strip {
    std::uint32_t count = 0;
    float pitch = 0;
};
struct Ring {
    std::uint32_t count = 0;
    float radius = 0;
};
using Shape = std::variant<Strip, Ring>;
struct Pixels {
    Shape shape;
    Order color_order = Order::Rgb;
};
struct Dmx {
    std::string mode;
    std::vector<Channel> channels;
};
using Body = std::variant<Pixels, Dmx>;
struct Fixture {
    Id id;
    std::string name;
    std::string def_id;
    Body body;
    Position origin;
    float rotation = 0;
    std::optional<Patch> patch;
};
struct Document {
    std::vector<Fixture> fixtures;
};

}  // namespace bench

namespace varnel::json {
using namespace bench;

template <>
struct Codec<Order> : EnumCodec<Order, kOrderNames> {};
inline constexpr auto kPositionSpec =
    record<Position>("struct Position", required<&Position::x>("x"), required<&Position::y>("y"),
                     required<&Position::z>("z"));
template <>
struct Codec<Position> : RecordCodec<Position, kPositionSpec> {};
inline constexpr auto kPatchSpec =
    record<Patch>("struct Patch", with_default<&Patch::controller>("controller"),
                  required<&Patch::universe>("universe"), required<&Patch::address>("address"));
template <>
struct Codec<Patch> : RecordCodec<Patch, kPatchSpec> {};
// Channel::level is read and written under the key "default", not "level".
inline constexpr auto kChannelSpec =
    record<Channel>("struct Channel", required<&Channel::name>("name"),
                    with_default<&Channel::fine>("fine"), with_default<&Channel::level>("default"));
template <>
struct Codec<Channel> : RecordCodec<Channel, kChannelSpec> {};
inline constexpr auto kStripSpec =
    record<Strip>("struct variant Shape::Strip", required<&Strip::count>("count"),
                  required<&Strip::pitch>("pitch"));
template <>
struct Codec<Strip> : RecordCodec<Strip, kStripSpec> {};
inline constexpr auto kRingSpec =
    record<Ring>("struct variant Shape::Ring", required<&Ring::count>("count"),
                 required<&Ring::radius>("radius"));
template <>
struct Codec<Ring> : RecordCodec<Ring, kRingSpec> {};
// Shape is a tagged union keyed by "shape" with tags "strip" and "ring"; it is itself stored under
// Pixels' "shape" key. Body below uses the key "type" with tags "pixels" and "dmx".
inline constexpr auto kShapeSpec = tagged_union<Shape>(
    "Shape", "shape", variant<Shape, Strip>("strip"), variant<Shape, Ring>("ring"));
template <>
struct Codec<Shape> : UnionCodec<Shape, kShapeSpec> {};
inline constexpr auto kPixelsSpec =
    record<Pixels>("struct variant Body::Pixels", required<&Pixels::shape>("shape"),
                   required<&Pixels::color_order>("color_order"));
template <>
struct Codec<Pixels> : RecordCodec<Pixels, kPixelsSpec> {};
inline constexpr auto kDmxSpec = record<Dmx>(
    "struct variant Body::Dmx", required<&Dmx::mode>("mode"), required<&Dmx::channels>("channels"));
template <>
struct Codec<Dmx> : RecordCodec<Dmx, kDmxSpec> {};
inline constexpr auto kBodySpec =
    tagged_union<Body>("Body", "type", variant<Body, Pixels>("pixels"), variant<Body, Dmx>("dmx"));
template <>
struct Codec<Body> : UnionCodec<Body, kBodySpec> {};
// Only id, name and body are required; def_id, origin, rotation and patch are declared with
// with_default.
inline constexpr auto kFixtureSpec = record<Fixture>(
    "struct Fixture", required<&Fixture::id>("id"), required<&Fixture::name>("name"),
    with_default<&Fixture::def_id>("def_id"), required<&Fixture::body>("body"),
    with_default<&Fixture::origin>("origin"), with_default<&Fixture::rotation>("rotation"),
    with_default<&Fixture::patch>("patch"));
template <>
struct Codec<Fixture> : RecordCodec<Fixture, kFixtureSpec> {};
inline constexpr auto kDocumentSpec =
    record<Document>("struct Document", required<&Document::fixtures>("fixtures"));
template <>
struct Codec<Document> : RecordCodec<Document, kDocumentSpec> {};

}  // namespace varnel::json

namespace {

using namespace bench;

// Builds a deterministic mix so every codec path is exercised. Fixtures with i % 3 == 2 are Dmx
// with two channels; the rest are Pixels, even i a Strip of i % 170 pixels in Rgb and odd i a
// 24-pixel Ring in Rgbw. So i = 4 is a 4-pixel strip, i = 5 is Dmx, and i = 7 is a ring.
Document make_document(std::size_t count) {
    Document document;
    document.fixtures.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Fixture fixture;
        for (std::size_t b = 0; b < 16; ++b) {
            // Id byte b is (i * 31 + b * 7) & 0xff; for i = 1, b = 2 that is 45.
            fixture.id.bytes[b] = static_cast<std::uint8_t>((i * 31 + b * 7) & 0xff);
        }
        fixture.name = "Fixture " + std::to_string(i + 1);
        if (i % 3 == 2) {
            fixture.def_id = "quillmark/dimmer";
            fixture.body = Dmx{"1ch", {Channel{"Dimmer", false, 0}, Channel{"Fine", true, 12}}};
        } else {
            fixture.def_id = "quillmark/strip";
            fixture.body =
                Pixels{i % 2 == 0 ? Shape{Strip{static_cast<std::uint32_t>(i % 170), 0.5f}}
                                  : Shape{Ring{24, 1.25f}},
                       i % 2 == 0 ? Order::Rgb : Order::Rgbw};
        }
        // x grows by 0.1 per fixture, y cycles through 0 to -49, and rotation through 0 to 359
        // degrees.
        fixture.origin = {static_cast<float>(i) * 0.1f, -static_cast<float>(i % 50), 0.0f};
        fixture.rotation = static_cast<float>(i % 360);
        // Three in four fixtures get a patch with no controller, universe 1 + i / 100 and address
        // 1 + (i * 5) % 512; i = 250 gives universe 3, address 227. Fixtures with i % 4 == 3 keep
        // no patch.
        if (i % 4 != 3) {
            fixture.patch = Patch{std::nullopt, static_cast<std::uint16_t>(1 + i / 100),
                                  static_cast<std::uint16_t>(1 + (i * 5) % 512)};
        }
        document.fixtures.push_back(std::move(fixture));
    }
    return document;
}

// Built once, on first call, from 10,000 fixtures and pretty-printed; our reader and nlohmann's
// parser both read this same text.
const std::string& document_text() {
    static const std::string text = json::write_json_pretty(make_document(10000));
    return text;
}

void BM_OursRead(benchmark::State& state) {
    const std::string& text = document_text();
    for (auto _ : state) {
        auto document = json::read_json<Document>(text);
        benchmark::DoNotOptimize(document);
        // On a failed read the error is reported and the loop stops rather than timing further
        // failures.
        if (!document) {
            state.SkipWithError(document.message().c_str());
            break;
        }
    }
    // Bytes processed is iterations times the text size, so the report shows read throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OursRead)->Unit(benchmark::kMillisecond);

void BM_OursWritePretty(benchmark::State& state) {
    const Document document = make_document(10000);
    std::size_t size = 0;
    for (auto _ : state) {
        // Every iteration writes the same document, so the last size stands for all of them in the
        // throughput figure.
        std::string text = json::write_json_pretty(document);
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_OursWritePretty)->Unit(benchmark::kMillisecond);

void BM_OursWriteCompact(benchmark::State& state) {
    const Document document = make_document(10000);
    std::size_t size = 0;
    for (auto _ : state) {
        std::string text = json::write_json_compact(document);
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_OursWriteCompact)->Unit(benchmark::kMillisecond);

#ifdef QM_HAVE_NLOHMANN
// Compiled only when QM_HAVE_NLOHMANN is defined; parses into nlohmann's generic value, not into
// Document.
void BM_NlohmannParse(benchmark::State& state) {
    const std::string& text = document_text();
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

void BM_NlohmannDumpPretty(benchmark::State& state) {
    // Parsed once before the loop, so only dumping is timed; dump(2) indents by two spaces and
    // dump() below writes compact text.
    const auto value = nlohmann::json::parse(document_text());
    std::size_t size = 0;
    for (auto _ : state) {
        std::string text = value.dump(2);
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_NlohmannDumpPretty)->Unit(benchmark::kMillisecond);

void BM_NlohmannDumpCompact(benchmark::State& state) {
    const auto value = nlohmann::json::parse(document_text());
    std::size_t size = 0;
    for (auto _ : state) {
        std::string text = value.dump();
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_NlohmannDumpCompact)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
