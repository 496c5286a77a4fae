#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "chase_map.hpp"
#include "quillmark/chase.hpp"
#include "varnel/engine/layer.hpp"

namespace quillmark {

// Everything a chase frame needs that follows from the project alone.
struct RenderCacheData {
    bool built = false;
    varnel::model::Project project;   // only what the output reads (output_inputs)
    std::uint64_t patched_count = 0;  // pixels in patch order
    // Shared with the cache built before when they come out the same (RenderCacheParts).
    std::shared_ptr<const Frame> blank;
    ChaseMap chase_map;
    std::shared_ptr<const RainbowOffsets> rainbow_offsets;
    std::shared_ptr<const PreviewLayout> preview;
    // Reused between frames: the stepped chases' four colours.
    std::vector<varnel::model::Position> positions;
    varnel::engine::LayerScratch scratch;
    std::vector<varnel::engine::Color> rendered;
};

// The effect and the modifiers each chase is rendered with.
varnel::model::EffectSpec chase_effect(ChaseKind kind);
varnel::model::Modifiers chase_modifiers(ChaseKind kind);

// The white or rgbw chase's colours of patch-order pixels 0 to 3 (they repeat every fourth
// pixel) into cache.rendered, fewer when fewer pixels are patched.
void render_stepped_colors(ChaseKind kind, RenderCacheData& cache, float phase);

}  // namespace quillmark
