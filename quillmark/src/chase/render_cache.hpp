#pragma once

#include <cstdint>
#include <vector>

#include "quillmark/chase.hpp"
#include "varnel/engine/layer.hpp"
#include "varnel/engine/output.hpp"

namespace quillmark {

// Everything a chase frame needs that follows from the project alone.
struct RenderCacheData {
    bool built = false;
    varnel::model::Project project;
    std::vector<std::uint64_t> patched;  // patch order
    std::vector<bool> dmx;               // per pixel-order index: belongs to a DMX fixture
    Frame blank;
    varnel::engine::OutputPlan plan;
    // Reused between frames.
    std::vector<varnel::model::Position> positions;
    varnel::engine::LayerScratch scratch;
    std::vector<varnel::engine::Color> rendered;
};

// One colour per pixel of the rig for the chase at `phase`, from the cached patch order.
void render_chase_into(ChaseKind kind, RenderCacheData& cache, float phase,
                       std::vector<varnel::engine::Color>& out);

}  // namespace quillmark
