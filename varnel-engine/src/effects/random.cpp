// Effects driven by hashes of the pixel index or offset and of the time slot; no random state is
// kept, so every frame can be recomputed exactly.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "effects/kinds.hpp"
#include "varnel/engine/palette.hpp"

namespace varnel::engine::kinds {
namespace {

// Each pixel gets a fixed phase from its index hash, so pixels run their cycles out of step. Each
// whole cycle k draws a fresh chance from the seed and k. The pixel lights in that cycle only when
// the clamped density exceeds the chance. While lit, brightness follows half a sine over the
// cycle's fraction, rising to 1 and falling back. Example: cycle 3.25 gives k 3 and f = sin(0.25π)
// ≈ 0.71.
class Twinkle final : public AlphaRenderer<Twinkle> {
  public:
    explicit Twinkle(const model::TwinkleEffect& e) : e_(e) {}
    Rgba rgba(const SampleContext& c) const {
        const std::uint64_t s = c.index * kGolden + kKey0;
        const float cycle = unit24(s) + c.shaped_time;
        const std::int64_t k = sat_index_signed(std::floor(cycle));
        const float chance = unit24(wrap_add(s, k) + 1);
        float f = 0.0f;
        if (clamp_f(e_.density, 0.0f, 1.0f) > chance) {
            f = std::sin((cycle - std::trunc(cycle)) * kPi);
        }
        return over_background(e_.color, e_.background, f);
    }

  private:
    model::TwinkleEffect e_;
};

// Uses the same per-cycle scheme as Twinkle, but the phase and the chance come from differently
// salted hashes. A lit cycle starts at full brightness and falls as the fourth power of what
// remains of the cycle. Halfway through, decay 0.5 gives f = 0.0625.
class Sparkle final : public AlphaRenderer<Sparkle> {
  public:
    explicit Sparkle(const model::SparkleEffect& e) : e_(e) {}
    Rgba rgba(const SampleContext& c) const {
        const std::uint64_t s = c.index * kGolden + (kKey0 - 1);
        const float cycle = unit24(s) + c.shaped_time;
        const std::int64_t k = sat_index_signed(std::floor(cycle));
        const float chance = unit24(wrap_add((c.index ^ 0x5bd1e995ULL) * kGolden, k) + kKey1);
        float f = 0.0f;
        if (clamp_f(e_.density, 0.0f, 1.0f) > chance) {
            const float decay = 1.0f - (cycle - std::trunc(cycle));
            f = (decay * decay) * (decay * decay);
        }
        return over_background(e_.color, e_.background, f);
    }

  private:
    model::SparkleEffect e_;
};

// A pixel's key from its offset, so pixels with equal offsets move together.
std::uint64_t offset_key(float offset) {
    return sat_index(offset * 1000003.0f);
}

// Smoothstep: 0 at 0 and 1 at 1, with zero slope at both ends, so the blended noise has no corners
// at whole steps. Example: 0.25 maps to 0.15625.
float smooth(float w) {
    return w * w * (3.0f - 2.0f * w);
}

// Dims the colour by noise keyed on offset, so pixels at equal offsets flicker together. Two
// layers advance at 8 and 21.6 steps per unit of time. Each blends the hash at its step with the
// hash one past it, by the smoothed fraction, and the layers mix 0.6 to 0.4. With amount 0.5 and n
// 0.4, the level is 0.8.
class Flicker final : public OpaqueRenderer<Flicker> {
  public:
    explicit Flicker(const model::FlickerEffect& e) : e_(e) {}
    Color rgb(const SampleContext& c) const {
        const std::uint64_t q = offset_key(c.offset);
        const float u1 = 8.0f * c.shaped_time;
        const float u2 = 2.7f * u1;
        const std::int64_t k1 = sat_index_signed(std::floor(u1));
        const std::int64_t k2 = sat_index_signed(std::floor(u2));
        const float w1 = u1 - std::floor(u1);
        const float w2 = u2 - std::floor(u2);
        const std::uint64_t a = wrap_add(q * kGolden, k1) + kKey1;
        const std::uint64_t b = wrap_add((q ^ 0xabcdULL) * kGolden, k2) + kKey1;
        const float n1 = unit24(a) + (unit24(a + 1) - unit24(a)) * smooth(w1);
        const float n2 = unit24(b) + (unit24(b + 1) - unit24(b)) * smooth(w2);
        const float n = 0.6f * n1 + 0.4f * n2;
        const float level = 1.0f - clamp_f(e_.amount, 0.0f, 1.0f) * n;
        return {e_.color.r * level, e_.color.g * level, e_.color.b * level};
    }

  private:
    model::FlickerEffect e_;
};

// Each whole unit of time picks a colour per offset key. When fade f is above 0, the first f of
// the unit blends into that colour from a second colour drawn from the same step's key. Example: f
// 0.25 at w 0.1 is 0.4 of the way.
class RandomColor final : public OpaqueRenderer<RandomColor> {
  public:
    explicit RandomColor(const model::RandomColorEffect& e) : colors_(e.colors), fade_(e.fade) {}
    Color rgb(const SampleContext& c) const {
        const float t = c.shaped_time;
        const std::int64_t k = sat_index_signed(std::floor(t));
        const std::uint64_t base = wrap_add(offset_key(c.offset) * kGolden, k);
        const Color now = pick(unit24(base + kKey1));
        const float f = clamp_f(fade_, 0.0f, 1.0f);
        const float w = t - static_cast<float>(k);
        if (f > 0.0f && w < f)
            return lerp(pick(unit24(base + kKey0)), now, w / f);
        return now;
    }

  private:
    // With no colours, the draw reads the hue wheel. Otherwise the scaled draw is capped at n−1 so
    // it stays in range. Example: 4 colours and r 0.6 give 2.4, index 2.
    Color pick(float r) const {
        const std::size_t n = colors_.size();
        if (n == 0)
            return hue_wheel(r);
        return colors_[std::min<std::uint64_t>(n - 1, sat_index(r * static_cast<float>(n)))];
    }

    std::vector<Color> colors_;
    float fade_;
};

// Turns 0–255 components into 0–1 floats at compile time.
constexpr Color stop(int r, int g, int b) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
            static_cast<float>(b) / 255.0f};
}
constexpr std::array<Color, 5> kFireColors{stop(0, 0, 0), stop(180, 8, 0), stop(255, 76, 0),
                                           stop(255, 190, 25), stop(255, 255, 180)};

// Heat comes from two noise layers moving along the offset over time, the second finer and faster.
// Position is mixed in so pixels sharing an offset differ. Heat then falls linearly to nothing at
// offset height and is clamped to 0..1. Height is held at 0.05 or more so the division stays
// finite. Example: n 0.5, offset 0.25 and height 0.5 give heat 0.5.
class Fire final : public OpaqueRenderer<Fire> {
  public:
    explicit Fire(const model::FireEffect& e) : colors_(e.colors), height_(e.height) {}
    Color rgb(const SampleContext& c) const {
        const float x = c.normalised.x;
        const float y = c.normalised.y;
        const float z = c.normalised.z;
        const float o = c.offset;
        const float a = (3.1f * x + 1.7f * y) + 2.3f * z;
        const float u = 4.0f * c.shaped_time;
        const float n1 = value_noise(6.0f * o - u, 0.3f * u + a);
        const float n2 = value_noise(13.0f * o + (-2.1f) * u, (a + a) + 9.7f);
        const float n = 0.35f * n2 + 0.65f * n1;
        const float h = max_f(height_, 0.05f);
        const float heat = clamp_f((n * 1.1f + 0.45f) * (1.0f - o / h), 0.0f, 1.0f);
        if (colors_.empty())
            return sample_palette(kFireColors, heat);
        return sample_palette(colors_, heat);
    }

  private:
    std::vector<Color> colors_;
    float height_;
};

}  // namespace

Renderer make(const model::TwinkleEffect& e) {
    return std::make_unique<Twinkle>(e);
}
Renderer make(const model::SparkleEffect& e) {
    return std::make_unique<Sparkle>(e);
}
Renderer make(const model::FlickerEffect& e) {
    return std::make_unique<Flicker>(e);
}
Renderer make(const model::RandomColorEffect& e) {
    return std::make_unique<RandomColor>(e);
}
Renderer make(const model::FireEffect& e) {
    return std::make_unique<Fire>(e);
}

}  // namespace varnel::engine::kinds
