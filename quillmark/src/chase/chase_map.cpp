#include "chase_map.hpp"

#include <cmath>
#include <cstring>
#include <memory>
#include <variant>

#include "patch_order.hpp"
#include "varnel/engine/pixel_bytes.hpp"
#include "varnel/engine/rainbow.hpp"
#include "varnel/model/modifier_walk.hpp"

namespace quillmark {
namespace {

namespace engine = varnel::engine;
namespace model = varnel::model;

constexpr std::size_t kChannels = model::channels_per_universe;

// The place in patch order of each patched fixture's first pixel.
std::vector<std::uint64_t> first_ranks(const model::Project& project) {
    std::vector<std::uint64_t> ranks(project.fixtures.size(), 0);
    std::uint64_t rank = 0;
    for (const PatchOrderRun& run : patch_order_runs(project)) {
        ranks[run.fixture] = rank;
        rank += run.count;
    }
    return ranks;
}

// Finds universes in the blank frame, remembering the last one: a fixture's pixels come a
// universe at a time.
class UniverseIndex {
  public:
    explicit UniverseIndex(const Frame& blank) : blank_(blank) {}
    bool find(std::uint16_t universe, std::size_t& index) {
        if (universe != last_) {
            auto it = blank_.universes.find(universe);
            if (it == blank_.universes.end()) {
                return false;
            }
            last_ = universe;
            index_ = static_cast<std::size_t>(it - blank_.universes.begin());
        }
        index = index_;
        return true;
    }

  private:
    const Frame& blank_;
    std::uint32_t last_ = 0x10000;  // none yet
    std::size_t index_ = 0;
};

// Adds `count` pixels, one after another in the frame and in patch order, joining them to the
// last run when they follow on from it.
void add_pixels(ChaseMap& map, std::size_t universe, std::uint16_t start, std::uint64_t rank,
                std::uint64_t count, std::span<const model::ColorChannel> layout, bool white) {
    if (!map.runs.empty()) {
        ChaseRun& last = map.runs.back();
        if (last.layout.data() == layout.data() && last.layout.size() == layout.size() &&
            last.universe_index == universe && last.rank + last.count == rank &&
            last.start + last.count * layout.size() == start) {
            last.count += count;
            return;
        }
    }
    map.runs.push_back({universe, start, rank, count, layout, white, {}});
}

// Pixel k of a run gets pattern (rank + k) mod `patterns` (fixed width, so each copy is a move
// of a few bytes rather than a call).
template <std::size_t Width>
void copy_patterns(const std::uint8_t (&pattern)[4][4], std::size_t patterns, std::uint64_t rank,
                   std::uint64_t count, std::uint8_t* out) {
    std::size_t m = rank % patterns;
    for (std::uint64_t j = 0; j < count; ++j, out += Width) {
        std::memcpy(out, pattern[m], Width);
        m = m + 1 == patterns ? 0 : m + 1;
    }
}

}  // namespace

float dimmer_level(ChaseKind kind, const engine::Color& c) {
    float level = std::nanf("");
    for (float v : {c.r, c.g, c.b}) {
        if (std::isnan(v)) {
            continue;
        }
        if (std::isnan(level)) {
            level = v;
        } else {
            level = kind == ChaseKind::rainbow ? std::max(level, v) : std::min(level, v);
        }
    }
    return level;
}

ChaseMap build_chase_map(const model::Project& project, const ProjectStretches& stretches_of,
                         const Frame& blank) {
    ChaseMap map;
    map.runs.reserve(project.fixtures.size());  // a run a fixture, as a rule
    const std::vector<std::uint64_t> ranks = first_ranks(project);
    UniverseIndex universes(blank);
    for (std::size_t f = 0; f < project.fixtures.size(); ++f) {
        const model::Fixture& fixture = project.fixtures[f];
        if (!fixture.patch) {
            continue;
        }
        const auto stretches = stretches_of.of(f);
        if (!stretches) {
            continue;  // the plan skips its pixels
        }
        std::uint64_t rank = ranks[f];
        std::size_t universe = 0;
        if (const auto* pixels = std::get_if<model::PixelBody>(&fixture.body)) {
            const auto layout = model::channel_layout(pixels->color_order);
            const bool white = model::has_white_channel(pixels->color_order);
            for (const PixelStretch& stretch : *stretches) {
                const auto start = static_cast<std::uint16_t>(stretch.address - 1);
                // The footprint rules keep a laid-out stretch inside its universe, which the
                // blank frame holds: this only keeps the writes inside the buffers.
                if (start + stretch.count * layout.size() <= kChannels &&
                    universes.find(stretch.universe, universe)) {
                    add_pixels(map, universe, start, rank, stretch.count, layout, white);
                }
                rank += stretch.count;
            }
            continue;
        }
        const auto& dmx = std::get<model::DmxBody>(fixture.body);
        const PixelStretch at = stretches->front();
        const auto start = static_cast<std::uint16_t>(at.address - 1);
        if (start + dmx.mode.channels.size() > kChannels ||
            !universes.find(at.universe, universe)) {
            continue;  // as for pixels: never for a fixture that was laid out
        }
        auto mode = std::make_shared<const model::DmxMode>(dmx.mode);
        const std::size_t heads = dmx.mode.heads.size();
        for (std::size_t h = heads == 0 ? 0 : 1; h <= heads; ++h) {
            const std::uint64_t head_rank = rank + (h == 0 ? 0 : h - 1);
            map.runs.push_back({universe,
                                start,
                                head_rank,
                                1,
                                {},
                                false,
                                engine::DmxSlot{0, start, static_cast<std::uint16_t>(h), mode}});
        }
    }
    return map;
}

std::vector<float> chase_offsets(const model::Modifiers& modifiers, std::uint64_t patched_count) {
    std::vector<float> offsets(patched_count, 0.0f);
    model::ModifierWalk walk(modifiers, patched_count);
    for (float& offset : offsets) {
        offset = walk.next(std::nullopt).value_or(std::nanf(""));
    }
    return offsets;
}

void write_stepped_chase(const ChaseMap& map, ChaseKind kind,
                         std::span<const engine::Color> stepped, Frame& frame) {
    UniverseEntry* universes = frame.universes.data();
    for (const ChaseRun& run : map.runs) {
        std::uint8_t* bytes = universes[run.universe_index].second.data();
        if (run.layout.empty()) {
            const float v = dimmer_level(kind, stepped[run.rank % stepped.size()]);
            engine::write_dmx_slot(run.dmx, {v, v, v}, {bytes, kChannels});
            continue;
        }
        // Four patterns, then copies: the colours repeat every fourth pixel of patch order.
        std::uint8_t patterns[4][4] = {};
        for (std::size_t m = 0; m < stepped.size() && m < 4; ++m) {
            engine::write_pixel_bytes(run.layout, run.white, stepped[m], patterns[m]);
        }
        std::uint8_t* out = bytes + run.start;
        if (run.layout.size() == 3) {
            copy_patterns<3>(patterns, stepped.size(), run.rank, run.count, out);
        } else {
            copy_patterns<4>(patterns, stepped.size(), run.rank, run.count, out);
        }
    }
}

void write_rainbow_chase(const ChaseMap& map, const model::RainbowEffect& effect,
                         std::span<const float> offsets, float shaped_time, Frame& frame) {
    UniverseEntry* universes = frame.universes.data();
    const engine::RainbowBytes rainbow_bytes(effect);
    for (const ChaseRun& run : map.runs) {
        std::uint8_t* bytes = universes[run.universe_index].second.data();
        const float* offset = offsets.data() + run.rank;
        if (run.layout.empty()) {
            const float v = dimmer_level(ChaseKind::rainbow,
                                         engine::rainbow_color(effect, *offset, shaped_time));
            engine::write_dmx_slot(run.dmx, {v, v, v}, {bytes, kChannels});
            continue;
        }
        std::uint8_t* out = bytes + run.start;
        if (run.white) {
            rainbow_bytes.write_white_run(offset, run.count, shaped_time, out, run.layout);
            continue;
        }
        std::size_t at[3] = {};  // where red, green and blue go within the pixel
        for (std::size_t n = 0; n < 3; ++n) {
            at[static_cast<std::size_t>(run.layout[n])] = n;
        }
        rainbow_bytes.write_run(offset, run.count, shaped_time, out, at);
    }
}

}  // namespace quillmark
