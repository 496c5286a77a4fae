// Effects that step through a colour list, one colour per step or per unit of time.
#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/kinds.hpp"

namespace varnel::engine::kinds {
namespace {

class Chase final : public OpaqueRenderer<Chase> {
  public:
    explicit Chase(const model::ChaseEffect& e)
        : colors_(e.colors), fade_(clamp_f(e.fade, 0.0f, 1.0f)) {}
    Color rgb(const SampleContext& c) const {
        const std::size_t n = colors_.size();
        if (n == 0)
            return {};
        // The position within the loop runs against offset, so each pixel lags the one before it.
        const float p = fract(c.shaped_time - c.offset);
        const float y = static_cast<float>(n) * p;
        // The step index is capped at n−1, and the following j wraps to the first colour.
        const std::uint64_t i = std::min<std::uint64_t>(n - 1, sat_index(floor_f(y)));
        const std::uint64_t j = i + 1 == n ? 0 : i + 1;
        const float f = fade_;
        float blend = 0.0f;
        // Blending happens only in the last fade fraction of each step, so fade 0 gives hard
        // steps. Example: 4 colours, p 0.6 and fade 0.8 give y 2.4, i 2 and blend (0.4 − 0.2)/0.8
        // = 0.25.
        if (f != 0.0f)
            blend = clamp_f(((y - std::trunc(y)) - (1.0f - f)) / f, 0.0f, 1.0f);
        return lerp(colors_[i], colors_[j], blend);
    }

  private:
    std::vector<Color> colors_;
    float fade_;  // clamped once: it is read for every pixel
};

class Wipe final : public OpaqueRenderer<Wipe> {
  public:
    // Padding guarantees at least two colours to wipe between.
    explicit Wipe(const model::WipeEffect& e) : colors_(e.colors), softness_(e.softness) {
        // One colour wipes against black.
        if (colors_.size() == 1)
            colors_.push_back(Color{});
    }
    Color rgb(const SampleContext& c) const {
        const std::size_t n = colors_.size();
        if (n == 0)
            return {};
        const float t = c.shaped_time;
        const std::int64_t k = sat_index_signed(std::floor(t));
        const std::int64_t sn = static_cast<std::int64_t>(n);
        // Keeps the step index non-negative when time is negative. Example: k −1 with 3 colours
        // gives 2.
        const std::int64_t m = ((k % sn) + sn) % sn;
        const std::size_t i = static_cast<std::size_t>(m);
        const std::size_t j = i + 1 == n ? 0 : i + 1;
        const float w = t - std::floor(t);
        const float s = clamp_f(softness_, 0.0f, 1.0f);
        float blend;
        // The edge sits at offset w · (s + 1) and is s wide. At w 0 no offset in 0..1 has turned
        // yet, and at w 1 all of them have. Example: s 0.5 and w 0.5 put the edge at 0.75, so
        // offset 0.5 blends 0.5.
        if (s > 0.0f) {
            blend = clamp_f((w * (s + 1.0f) - c.offset) / s, 0.0f, 1.0f);
        } else {
            blend = c.offset < w ? 1.0f : 0.0f;
        }
        return lerp(colors_[i], colors_[j], blend);
    }

  private:
    std::vector<Color> colors_;
    float softness_;
};

}  // namespace

Renderer make(const model::ChaseEffect& e) {
    return std::make_unique<Chase>(e);
}
Renderer make(const model::WipeEffect& e) {
    return std::make_unique<Wipe>(e);
}

}  // namespace varnel::engine::kinds
