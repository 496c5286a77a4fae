#pragma once

#include <memory>
#include <optional>

#include "varnel/engine/effects.hpp"
#include "varnel/engine/media_cache.hpp"
#include "varnel/engine/numeric.hpp"

// Renderer factories, one per effect kind, and helpers several kinds share.
namespace varnel::engine::kinds {

using Renderer = std::unique_ptr<EffectRenderer>;

Renderer make(const model::SolidEffect& e);
Renderer make(const model::RainbowEffect& e);
Renderer make(const model::WaveEffect& e);
Renderer make(const model::CometEffect& e);
Renderer make(const model::GradientEffect& e);
Renderer make(const model::PulseEffect& e);
Renderer make(const model::TwinkleEffect& e);
Renderer make(const model::StrobeEffect& e);
Renderer make(const model::RadialEffect& e);
Renderer make(const model::SweepEffect& e);
Renderer make(const model::ChaseEffect& e);
Renderer make(const model::WipeEffect& e);
Renderer make(const model::ScannerEffect& e);
Renderer make(const model::FireEffect& e);
Renderer make(const model::SparkleEffect& e);
Renderer make(const model::FlickerEffect& e);
Renderer make(const model::PlasmaEffect& e);
Renderer make(const model::SpiralEffect& e);
Renderer make(const model::RandomColorEffect& e);
Renderer make_media(SharedMedia media, model::MediaFit fit, float speed);

// The effect's colour at amount f over an optional background: opaque with a background,
// else the colour with alpha f.
inline Rgba over_background(const Color& color, const std::optional<Color>& background, float f) {
    if (background) {
        const Color& b = *background;
        return {b.r + f * (color.r - b.r), b.g + f * (color.g - b.g), b.b + f * (color.b - b.b),
                1.0f};
    }
    return {color.r, color.g, color.b, clamp_f(f, 0.0f, 1.0f)};
}

// Half-width of a band of the given width.
inline float band_half_width(float width) {
    return max_f(clamp_f(width, 0.0f, 1.0f) * 0.5f, kEpsilon);
}

// Amount of a band at distance d from its centre.
inline float band_shape(model::WaveShape shape, float d, float half_width) {
    if (d >= half_width)
        return 0.0f;
    const float q = d / half_width;
    switch (shape) {
        case model::WaveShape::triangle:
            return 1.0f - q;
        case model::WaveShape::sine:
            return std::cos(q * kPi) * 0.5f + 0.5f;
        case model::WaveShape::square:
            return 1.0f;
    }
    return 0.0f;
}

// A renderer that defines its colour as opaque RGB in Derived::rgb.
template <typename Derived>
class OpaqueRenderer : public EffectRenderer {
  public:
    Color sample_rgb(const SampleContext& context) const final {
        return static_cast<const Derived*>(this)->rgb(context);
    }
    Rgba sample_rgba(const SampleContext& context) const final {
        const Color c = static_cast<const Derived*>(this)->rgb(context);
        return {c.r, c.g, c.b, 1.0f};
    }
};

// A renderer that defines its colour with straight alpha in Derived::rgba.
template <typename Derived>
class AlphaRenderer : public EffectRenderer {
  public:
    Color sample_rgb(const SampleContext& context) const final {
        const Rgba c = static_cast<const Derived*>(this)->rgba(context);
        return {c.r * c.a, c.g * c.a, c.b * c.a};
    }
    Rgba sample_rgba(const SampleContext& context) const final {
        return static_cast<const Derived*>(this)->rgba(context);
    }
};

}  // namespace varnel::engine::kinds
