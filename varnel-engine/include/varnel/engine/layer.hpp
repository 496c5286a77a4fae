#pragma once

#include <span>
#include <vector>

#include "varnel/engine/effects.hpp"
#include "varnel/model/modifiers.hpp"

namespace varnel::engine {

// Centres the points on the middle of their bounding box and divides by its largest
// half-extent, so the longest axis spans -1 to 1.
std::vector<model::Position> normalise_positions(std::span<const model::Position> positions);
void normalise_positions_into(std::span<const model::Position> positions,
                              std::vector<model::Position>& out);

// The layer time after the modifiers' period, phase, bounce and steps.
float shape_time(const model::Modifiers& modifiers, float t);

// One straight-alpha sample per pixel; pixels the modifiers leave dark are transparent black.
std::vector<Rgba> sample_layer(const EffectRenderer& renderer, const model::Modifiers& modifiers,
                               std::span<const model::Position> positions,
                               std::span<const model::Position> normalised, float t);

// One colour per pixel, premultiplied by its alpha (the layer over black).
std::vector<Color> render_layer(const EffectRenderer& renderer, const model::Modifiers& modifiers,
                                std::span<const model::Position> positions, float t);

// Buffers render_layer_into reuses between calls.
struct LayerScratch {
    std::vector<model::Position> normalised;
};

// render_layer into a caller's list, allocating nothing once the buffers have grown.
void render_layer_into(const EffectRenderer& renderer, const model::Modifiers& modifiers,
                       std::span<const model::Position> positions, float t, LayerScratch& scratch,
                       std::vector<Color>& out);

}  // namespace varnel::engine
