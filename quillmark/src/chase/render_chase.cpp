#include <algorithm>

#include "quillmark/chase.hpp"
#include "render_cache.hpp"
#include "varnel/engine/effects.hpp"
#include "varnel/engine/layer.hpp"

namespace quillmark {
namespace {

namespace model = varnel::model;
using varnel::engine::Color;

// The white and rgbw chases repeat every fourth pixel of patch order.
constexpr std::size_t chase_repeat = 4;

}  // namespace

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
    modifiers.repeat = kind == ChaseKind::rainbow ? 0 : chase_repeat;
    modifiers.offset = model::OffsetMode::spread;
    modifiers.reverse = false;
    modifiers.period = kind == ChaseKind::rainbow ? 5.0f : 1.0f;
    modifiers.phase = 0.0f;
    modifiers.angle = 0.0f;
    modifiers.bounce = false;
    modifiers.steps = 0;
    return modifiers;
}

// With every position at the origin, pixel k of the two stepped chases has the time offset
// (k mod 4) / 4 whatever the pixel count, so four samples give them all.
void render_stepped_colors(ChaseKind kind, RenderCacheData& cache, float phase) {
    const auto renderer = varnel::engine::make_renderer(chase_effect(kind), {});
    cache.positions.assign(std::min<std::uint64_t>(cache.patched_count, chase_repeat),
                           model::Position{});
    varnel::engine::render_layer_into(*renderer, chase_modifiers(kind), cache.positions, phase,
                                      cache.scratch, cache.rendered);
}

}  // namespace quillmark
