#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "varnel/engine/color.hpp"
#include "varnel/model/effect.hpp"
#include "varnel/model/fixture.hpp"
#include "varnel/model/media.hpp"

namespace varnel::engine {

class MediaCache;

// What one sample of one pixel sees.
struct SampleContext {
    std::uint64_t index = 0;     // the pixel's index in the layer's pixel list
    float offset = 0.0f;         // time offset from the modifiers
    float shaped_time = 0.0f;    // layer time after time shaping
    model::Position position;    // as the caller gave it
    model::Position normalised;  // after normalise_positions
    float raw_time = 0.0f;       // layer time before shaping
};

// Computes one pixel's colour. Every kind overrides at least one of the two sample operations;
// the other follows from it.
class EffectRenderer {
  public:
    virtual ~EffectRenderer() = default;

    // Colour premultiplied by alpha.
    virtual Color sample_rgb(const SampleContext& context) const;
    // Colour with straight alpha.
    virtual Rgba sample_rgba(const SampleContext& context) const;
    // Sees every pixel position once before sampling; only media uses it.
    virtual void prepare(std::span<const model::Position> positions);
};

// Builds the renderer for an effect. A media effect decodes its item through the cache; when it
// names none, no item matches or decoding fails, it renders transparent black.
std::unique_ptr<EffectRenderer> make_renderer(const model::EffectSpec& effect,
                                              std::span<const model::Media> media,
                                              MediaCache& cache);
// The same through the process media cache.
std::unique_ptr<EffectRenderer> make_renderer(const model::EffectSpec& effect,
                                              std::span<const model::Media> media);

}  // namespace varnel::engine
