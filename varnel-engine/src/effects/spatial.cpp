// Effects that colour pixels from the hue wheel or a palette by offset, time and position.
#include <cmath>
#include <vector>

#include "effects/kinds.hpp"
#include "varnel/engine/palette.hpp"
#include "varnel/engine/rainbow.hpp"

namespace varnel::engine::kinds {
namespace {

class Solid final : public OpaqueRenderer<Solid> {
  public:
    explicit Solid(const model::SolidEffect& e) : color_(e.color) {}
    // The sample context is ignored, so every pixel gets the same colour at every time.
    Color rgb(const SampleContext&) const { return color_; }

  private:
    Color color_;
};

class Rainbow final : public OpaqueRenderer<Rainbow> {
  public:
    explicit Rainbow(const model::RainbowEffect& e) : e_(e) {}
    Color rgb(const SampleContext& c) const { return rainbow_color(e_, c.offset, c.shaped_time); }

  private:
    model::RainbowEffect e_;
};

class Gradient final : public OpaqueRenderer<Gradient> {
  public:
    explicit Gradient(const model::GradientEffect& e) : colors_(e.colors) {}
    // Subtracting time from offset moves the pattern toward higher offsets as time grows. Example:
    // at time 0.25, offset 0.5 shows what offset 0.25 showed at time 0.
    Color rgb(const SampleContext& c) const {
        // With an empty list, every pixel gets a default Color.
        if (colors_.empty())
            return {};
        return sample_palette_cyclic(colors_, c.offset - c.shaped_time);
    }

  private:
    std::vector<Color> colors_;
};

class Radial final : public OpaqueRenderer<Radial> {
  public:
    explicit Radial(const model::RadialEffect& e) : colors_(e.colors), scale_(e.scale) {}
    Color rgb(const SampleContext& c) const {
        const float x = c.normalised.x;
        const float y = c.normalised.y;
        // The palette position is the distance from the origin in normalised coordinates, times
        // scale, minus time, so rings of colour shift outward as time grows.
        return sample_palette_cyclic(colors_, std::sqrt(x * x + y * y) * scale_ - c.shaped_time);
    }

  private:
    std::vector<Color> colors_;
    float scale_;
};

class Sweep final : public OpaqueRenderer<Sweep> {
  public:
    explicit Sweep(const model::SweepEffect& e)
        : colors_(e.colors), angle_(e.angle), scale_(e.scale) {}
    Color rgb(const SampleContext& c) const {
        // The constant converts degrees to radians.
        const float a = angle_ * 0.017453292f;
        // Projects the position onto the sweep direction. The following (along + 1) · 0.5 maps
        // −1..1 to 0..1 before scaling. Example: angle 0 and x 0 give 0.5 · scale.
        const float along = c.normalised.x * std::cos(a) + c.normalised.y * std::sin(a);
        return sample_palette_cyclic(colors_, (along + 1.0f) * 0.5f * scale_ - c.shaped_time);
    }

  private:
    std::vector<Color> colors_;
    float angle_;
    float scale_;
};

class Plasma final : public OpaqueRenderer<Plasma> {
  public:
    explicit Plasma(const model::PlasmaEffect& e) : colors_(e.colors), scale_(e.scale) {}
    Color rgb(const SampleContext& c) const {
        float x = c.normalised.x;
        const float y = c.normalised.y;
        // Without positions the pattern runs along the offsets.
        if (x == 0.0f && y == 0.0f)
            x = 2.0f * c.offset - 1.0f;
        const float t = c.shaped_time;
        // The scale is held at 0.01 or more so the pattern never flattens to a single colour.
        const float s = max_f(scale_, 0.01f) * kPi;
        const float w = kTwoPi * t;
        float sum = std::sin(x * s + w);
        sum += std::sin(y * s * 1.3f - w * 0.7f);
        sum += std::sin((y + x) * s * 0.7f + 0.4f * w);
        sum += std::sin(2.0f * (std::sqrt(x * x + y * y) * s) - w);
        // Four sines sum to −4..4, and the 0.125 factor with a 0.5 offset maps that to 0..1. The t
        // · 0.1 term then drifts slowly through the palette.
        const float v = sum * 0.125f + 0.5f;
        return sample_palette_cyclic(colors_, t * 0.1f + v);
    }

  private:
    std::vector<Color> colors_;
    float scale_;
};

class Spiral final : public OpaqueRenderer<Spiral> {
  public:
    explicit Spiral(const model::SpiralEffect& e)
        : colors_(e.colors), arms_(e.arms), twist_(e.twist) {}
    Color rgb(const SampleContext& c) const {
        const float x = c.normalised.x;
        const float y = c.normalised.y;
        // The angle as a fraction of a full turn. Adding r · twist bends the bands into arms.
        const float f = std::atan2(y, x) / kTwoPi;
        const float r = std::sqrt(x * x + y * y);
        // Arms are rounded and held at 1 or more. Multiplying by k repeats the palette k times
        // around the circle. Example: 2.6 becomes 3 arms.
        const float k = max_f(std::round(arms_), 1.0f);
        return sample_palette_cyclic(colors_, (r * twist_ + f - c.shaped_time) * k);
    }

  private:
    std::vector<Color> colors_;
    float arms_;
    float twist_;
};

}  // namespace

Renderer make(const model::SolidEffect& e) {
    return std::make_unique<Solid>(e);
}
Renderer make(const model::RainbowEffect& e) {
    return std::make_unique<Rainbow>(e);
}
Renderer make(const model::GradientEffect& e) {
    return std::make_unique<Gradient>(e);
}
Renderer make(const model::RadialEffect& e) {
    return std::make_unique<Radial>(e);
}
Renderer make(const model::SweepEffect& e) {
    return std::make_unique<Sweep>(e);
}
Renderer make(const model::PlasmaEffect& e) {
    return std::make_unique<Plasma>(e);
}
Renderer make(const model::SpiralEffect& e) {
    return std::make_unique<Spiral>(e);
}

}  // namespace varnel::engine::kinds
