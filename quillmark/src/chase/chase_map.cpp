#include "chase_map.hpp"

#include <cmath>
#include <cstring>
#include <variant>

#include "varnel/engine/pixel_bytes.hpp"
#include "varnel/engine/rainbow.hpp"
#include "varnel/model/modifier_walk.hpp"

namespace quillmark {
namespace {

namespace engine = varnel::engine;
namespace model = varnel::model;

constexpr std::size_t kChannels = model::channels_per_universe;

// The index of each plan buffer's universe in the blank frame; false when one is missing or
// not multicast.
bool blank_indices(const engine::OutputPlan& plan, const Frame& blank,
                   std::vector<std::size_t>& indices) {
    for (const engine::UniverseBuffer& buffer : plan.buffers) {
        if (!std::holds_alternative<model::MulticastTarget>(buffer.target)) {
            return false;
        }
        auto it = blank.universes.find(buffer.universe);
        if (it == blank.universes.end()) {
            return false;
        }
        indices.push_back(static_cast<std::size_t>(it - blank.universes.begin()));
    }
    return true;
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

ChaseMap build_chase_map(const engine::OutputPlan& plan, const Frame& blank,
                         std::span<const std::uint64_t> patched) {
    ChaseMap map;
    std::vector<std::size_t> universe_of;
    if (!blank_indices(plan, blank, universe_of)) {
        return map;
    }
    constexpr std::uint64_t kUnpatched = ~std::uint64_t{0};
    std::vector<std::uint64_t> rank(plan.slots.size(), kUnpatched);
    for (std::size_t k = 0; k < patched.size(); ++k) {
        if (patched[k] < rank.size()) {
            rank[patched[k]] = k;
        }
    }
    for (std::size_t i = 0; i < plan.slots.size(); ++i) {
        const engine::OutputSlot& slot = plan.slots[i];
        if (std::holds_alternative<engine::SkipSlot>(slot)) {
            continue;
        }
        if (rank[i] == kUnpatched) {
            return map;  // a placed pixel outside patch order: leave it to the general path
        }
        if (const auto* pixel = std::get_if<engine::PixelSlot>(&slot)) {
            const auto layout = model::channel_layout(pixel->color_order);
            if (pixel->buffer >= universe_of.size() ||
                pixel->start_index + layout.size() > kChannels) {
                return map;
            }
            const std::size_t universe = universe_of[pixel->buffer];
            if (!map.runs.empty()) {
                ChaseRun& last = map.runs.back();
                if (last.layout.data() == layout.data() && last.layout.size() == layout.size() &&
                    last.universe_index == universe && last.rank + last.count == rank[i] &&
                    last.start + last.count * layout.size() == pixel->start_index) {
                    ++last.count;
                    continue;
                }
            }
            map.runs.push_back({universe, pixel->start_index, rank[i], 1, layout,
                                model::has_white_channel(pixel->color_order), 0});
            continue;
        }
        const auto& dmx = std::get<engine::DmxSlot>(slot);
        if (dmx.buffer >= universe_of.size() || !dmx.mode ||
            dmx.start_index + dmx.mode->channels.size() > kChannels) {
            return map;
        }
        map.runs.push_back({universe_of[dmx.buffer], dmx.start_index, rank[i], 1, {}, false, i});
    }
    map.usable = true;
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

void write_stepped_chase(const ChaseMap& map, const engine::OutputPlan& plan, ChaseKind kind,
                         std::span<const engine::Color> stepped, Frame& frame) {
    UniverseEntry* universes = frame.universes.data();
    for (const ChaseRun& run : map.runs) {
        std::uint8_t* bytes = universes[run.universe_index].second.data();
        if (run.layout.empty()) {
            const float v = dimmer_level(kind, stepped[run.rank % stepped.size()]);
            engine::write_dmx_slot(std::get<engine::DmxSlot>(plan.slots[run.dmx_slot]), {v, v, v},
                                   {bytes, kChannels});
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

void write_rainbow_chase(const ChaseMap& map, const engine::OutputPlan& plan,
                         const model::RainbowEffect& effect, std::span<const float> offsets,
                         float shaped_time, Frame& frame) {
    UniverseEntry* universes = frame.universes.data();
    const engine::RainbowBytes rainbow_bytes(effect);
    for (const ChaseRun& run : map.runs) {
        std::uint8_t* bytes = universes[run.universe_index].second.data();
        const float* offset = offsets.data() + run.rank;
        if (run.layout.empty()) {
            const float v = dimmer_level(ChaseKind::rainbow,
                                         engine::rainbow_color(effect, *offset, shaped_time));
            engine::write_dmx_slot(std::get<engine::DmxSlot>(plan.slots[run.dmx_slot]), {v, v, v},
                                   {bytes, kChannels});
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
