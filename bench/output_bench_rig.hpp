#pragma once

// What the output benchmarks share: the rig of one 170-pixel RGB strip per universe, a clock
// that moves a tick at a time without sleeping, and a fixed sender id.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "quillmark/live_state.hpp"
#include "quillmark/output_loop.hpp"

namespace quillmark::bench {

inline LiveState strips(std::int64_t universes, ChaseKind kind) {
    LiveState live;
    for (std::int64_t u = 1; u <= universes; ++u) {
        varnel::model::Fixture fixture;
        fixture.id.bytes[0] = static_cast<std::uint8_t>(u);
        fixture.id.bytes[1] = static_cast<std::uint8_t>(u >> 8);
        fixture.def_id = "quillmark/strip";
        fixture.name = "Strip " + std::to_string(u);
        fixture.body = varnel::model::PixelBody{varnel::model::StripShape{170, 1.0f},
                                                varnel::model::ColorOrder::rgb};
        fixture.patch = varnel::model::Patch{std::nullopt, static_cast<std::uint16_t>(u), 1};
        live.rig.project.fixtures.push_back(std::move(fixture));
    }
    live.test.source = SourceChase{kind};
    return live;
}

// Time moves 25 ms a tick and nothing sleeps: the benchmark runs ticks back to back.
class SteppedClock final : public OutputClock {
  public:
    MonotonicTime time{std::chrono::hours(1)};
    MonotonicTime now() override { return time; }
    void sleep_until(MonotonicTime deadline) override { time = deadline; }
};

class CidSource final : public RandomSource {
  public:
    bool fill(std::span<std::uint8_t> bytes) override {
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{0x42});
        return true;
    }
};

}  // namespace quillmark::bench
