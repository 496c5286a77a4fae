#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "chase_map.hpp"
#include "quillmark/chase.hpp"
#include "varnel/engine/layer.hpp"
#include "varnel/engine/output.hpp"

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
    bool rainbow_direct = false;  // the rainbow may be written through chase_map
    std::shared_ptr<const PreviewLayout> preview;
    // What the general path renders through: built only when a chase would take it (the chase
    // map or the rainbow offsets do not serve), as they take a slot or more per pixel.
    std::vector<std::uint64_t> patched;  // patch order
    std::vector<bool> dmx;               // per pixel-order index: belongs to a DMX fixture
    varnel::engine::OutputPlan plan;
    // Reused between frames.
    std::vector<varnel::model::Position> positions;
    varnel::engine::LayerScratch scratch;
    std::vector<varnel::engine::Color> rendered;
    std::vector<varnel::engine::Color> colors;  // pixel order
};

// Fills in the patch order and the DMX pixels of the general path (not its plan).
void add_patch_order(RenderCacheData& data, const varnel::model::Project& project);

// The effect and the modifiers each chase is rendered with.
varnel::model::EffectSpec chase_effect(ChaseKind kind);
varnel::model::Modifiers chase_modifiers(ChaseKind kind);

// One colour per patched pixel in patch order into cache.rendered; for the two stepped chases,
// only the first four (they repeat).
void render_patch_order(ChaseKind kind, RenderCacheData& cache, float phase, bool all_pixels);

// One colour per pixel of the rig for the chase at `phase`, from the cached patch order.
void render_chase_into(ChaseKind kind, RenderCacheData& cache, float phase,
                       std::vector<varnel::engine::Color>& out);

}  // namespace quillmark
