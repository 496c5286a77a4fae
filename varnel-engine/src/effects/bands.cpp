// Effects that light a colour by an amount over an optional background.
#include <cmath>
#include <optional>

#include "effects/kinds.hpp"

namespace varnel::engine::kinds {
namespace {

// Lights a band centred where a pixel's offset equals the shaped time, wrapping round the unit
// interval.
class Wave final : public AlphaRenderer<Wave> {
  public:
    // Computed once: the width is clamped to 0–1 and halved, but never below kEpsilon, so
    // band_shape never divides by zero.
    explicit Wave(const model::WaveEffect& e) : e_(e), half_width_(band_half_width(e.width)) {}
    Rgba rgba(const SampleContext& c) const {
        const float p = fract(c.offset - c.shaped_time);
        // The distance to the nearest band centre on the wrap. Offset 0.3 at time 0.25 gives p =
        // 0.05; offset 0.2 gives p = 0.95. Both end up at d = 0.05.
        float d = std::fmin(p, 1.0f - p);
        if (std::isnan(d))
            d = p;
        return over_background(e_.color, e_.background, band_shape(e_.shape, d, half_width_));
    }

  private:
    model::WaveEffect e_;
    float half_width_;
};

class Comet final : public AlphaRenderer<Comet> {
  public:
    explicit Comet(const model::CometEffect& e) : e_(e) {}
    Rgba rgba(const SampleContext& c) const {
        const float p = fract(c.shaped_time - c.offset);
        // The lower bound of 0.01 keeps the division below finite.
        const float length = clamp_f(e_.length, 0.01f, 1.0f);
        float f = 0.0f;
        if (p < length) {
            const float q = 1.0f - p / length;
            f = q * q;
        }
        return over_background(e_.color, e_.background, f);
    }

  private:
    model::CometEffect e_;
};

class Pulse final : public AlphaRenderer<Pulse> {
  public:
    explicit Pulse(const model::PulseEffect& e) : e_(e) {}
    // All three shapes are 0 at p = 0. Triangle and sine peak at p = 0.5, and square is full over
    // the first half. A shape outside the three cases leaves f at 0.
    Rgba rgba(const SampleContext& c) const {
        const float p = fract(c.shaped_time - c.offset);
        float f = 0.0f;
        switch (e_.shape) {
            case model::WaveShape::triangle:
                f = 1.0f - std::fabs(2.0f * p - 1.0f);
                break;
            case model::WaveShape::sine:
                f = 0.5f - std::cos(kTwoPi * p) * 0.5f;
                break;
            case model::WaveShape::square:
                f = p < 0.5f ? 1.0f : 0.0f;
                break;
        }
        return over_background(e_.color, e_.background, f);
    }

  private:
    model::PulseEffect e_;
};

class Strobe final : public AlphaRenderer<Strobe> {
  public:
    explicit Strobe(const model::StrobeEffect& e) : e_(e) {}
    Rgba rgba(const SampleContext& c) const {
        const float p = fract(c.shaped_time - c.offset);
        // On while p is below the clamped duty: a duty of 0 never lights, and a duty of 1 lights
        // every p below 1.
        const float f = clamp_f(e_.duty, 0.0f, 1.0f) > p ? 1.0f : 0.0f;
        return over_background(e_.color, e_.background, f);
    }

  private:
    model::StrobeEffect e_;
};

class Scanner final : public AlphaRenderer<Scanner> {
  public:
    explicit Scanner(const model::ScannerEffect& e)
        : e_(e), half_width_(band_half_width(e.width)) {}
    // Every pixel shares one head position p. A pixel half a unit or more away stays dark, with no
    // wrap: at p = 0.9, offset 0.1 is at distance 0.8.
    Rgba rgba(const SampleContext& c) const {
        const float p = fract(c.shaped_time);
        const float e = std::fabs(c.offset - p);
        float f = 0.0f;
        if (e < 0.5f)
            f = band_shape(e_.shape, min_f(e, 1.0f - e), half_width_);
        return over_background(e_.color, e_.background, f);
    }

  private:
    model::ScannerEffect e_;
    float half_width_;
};

}  // namespace

// Each overload copies its effect into a new renderer of the matching kind.
Renderer make(const model::WaveEffect& e) {
    return std::make_unique<Wave>(e);
}
Renderer make(const model::CometEffect& e) {
    return std::make_unique<Comet>(e);
}
Renderer make(const model::PulseEffect& e) {
    return std::make_unique<Pulse>(e);
}
Renderer make(const model::StrobeEffect& e) {
    return std::make_unique<Strobe>(e);
}
Renderer make(const model::ScannerEffect& e) {
    return std::make_unique<Scanner>(e);
}

}  // namespace varnel::engine::kinds
