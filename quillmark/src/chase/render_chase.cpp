#include <algorithm>
#include <cmath>

#include "quillmark/chase.hpp"
#include "varnel/engine/effects.hpp"
#include "varnel/engine/layer.hpp"

namespace quillmark {
namespace {

namespace model = varnel::model;
using varnel::engine::Color;

model::EffectSpec chase_effect(ChaseKind kind) {
    const Color white{1, 1, 1};
    const Color black{0, 0, 0};
    switch (kind) {
        case ChaseKind::white:
            return model::ChaseEffect{{white, black, black, black}, 0.0f};
        case ChaseKind::rgbw:
            return model::ChaseEffect{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, white}, 0.0f};
        case ChaseKind::rainbow:
            break;
    }
    return model::RainbowEffect{1.0f, 1.0f, 1.0f};
}

model::Modifiers chase_modifiers(ChaseKind kind) {
    model::Modifiers modifiers;
    modifiers.buddy = 1;
    modifiers.spacing = 0;
    modifiers.wings = 1;
    modifiers.repeat = kind == ChaseKind::rainbow ? 0 : 4;
    modifiers.offset = model::OffsetMode::spread;
    modifiers.reverse = false;
    modifiers.period = kind == ChaseKind::rainbow ? 5.0f : 1.0f;
    modifiers.phase = 0.0f;
    modifiers.angle = 0.0f;
    modifiers.bounce = false;
    modifiers.steps = 0;
    return modifiers;
}

// A dimmer shows one level: the rainbow's brightness, or the chase colour only where it is
// white. NaN components are passed over.
float dimmer_level(ChaseKind kind, const Color& c) {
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

// For each pixel-order index, whether it belongs to a DMX fixture: marked by fixture runs.
std::vector<bool> dmx_pixels(const model::Project& project, std::uint64_t total) {
    std::vector<bool> dmx(total, false);
    std::uint64_t index = 0;
    for (const model::Fixture& fixture : project.fixtures) {
        const std::uint64_t count = model::pixel_count(fixture);
        if (std::holds_alternative<model::DmxBody>(fixture.body)) {
            std::fill_n(dmx.begin() + static_cast<std::ptrdiff_t>(index), count, true);
        }
        index += count;
    }
    return dmx;
}

}  // namespace

std::vector<Color> render_chase(ChaseKind kind, const LiveState& live, float phase) {
    const model::Project& project = live.rig.project;
    const auto renderer = varnel::engine::make_renderer(chase_effect(kind), {});
    const std::vector<std::uint64_t> patched = list_patched_pixels(project);
    const std::vector<model::Position> positions(patched.size());
    const std::vector<Color> rendered =
        varnel::engine::render_layer(*renderer, chase_modifiers(kind), positions, phase);

    std::uint64_t total = 0;
    for (const model::Fixture& fixture : project.fixtures) {
        total += model::pixel_count(fixture);
    }
    std::vector<Color> out(total, Color{0, 0, 0});
    const std::vector<bool> dmx = dmx_pixels(project, total);
    for (std::size_t k = 0; k < patched.size(); ++k) {
        const std::uint64_t p = patched[k];
        if (dmx[p]) {
            const float v = dimmer_level(kind, rendered[k]);
            out[p] = Color{v, v, v};
        } else {
            out[p] = rendered[k];
        }
    }
    return out;
}

}  // namespace quillmark
