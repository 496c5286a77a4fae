// RainbowBytes against the general one-pixel path: the rainbow renderer's colour for one pixel,
// laid out in its colour order by write_pixel_bytes. Every case runs in every colour order, as
// one pixel, in runs of equal offsets and in rising runs with the pixel at each of the first
// four places, so every path of the run writers meets it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "varnel/engine/effects.hpp"
#include "varnel/engine/pixel_bytes.hpp"
#include "varnel/engine/rainbow.hpp"

namespace varnel::engine {
namespace {

using model::ColorOrder;
using model::RainbowEffect;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr ColorOrder kOrders[] = {ColorOrder::rgb,  ColorOrder::rbg, ColorOrder::grb,
                                  ColorOrder::gbr,  ColorOrder::brg, ColorOrder::bgr,
                                  ColorOrder::rgbw, ColorOrder::grbw};
constexpr std::size_t kGuard = 16;  // bytes past the run that must stay untouched

std::string show(float x) {
    char text[64];
    std::snprintf(text, sizeof text, "%a (%.9g)", static_cast<double>(x), static_cast<double>(x));
    return text;
}

std::string show(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::uint8_t b : bytes) {
        text += std::to_string(b) + " ";
    }
    return text;
}

// One effect against the general path, its renderer built once.
class Checker {
  public:
    explicit Checker(const RainbowEffect& effect)
        : effect_(effect), renderer_(make_renderer(effect, {})), fast_(effect) {}

    std::vector<std::uint8_t> general(ColorOrder order, std::span<const float> offsets,
                                      float t) const {
        const auto layout = model::channel_layout(order);
        std::vector<std::uint8_t> out(offsets.size() * layout.size());
        for (std::size_t j = 0; j < offsets.size(); ++j) {
            SampleContext context;
            context.index = j;
            context.offset = offsets[j];
            context.shaped_time = t;
            context.raw_time = t;
            write_pixel_bytes(layout, model::has_white_channel(order),
                              renderer_->sample_rgb(context), out.data() + j * layout.size());
        }
        return out;
    }

    // The run writer for the order, over `fill` so a byte left unwritten shows.
    std::vector<std::uint8_t> run(ColorOrder order, std::span<const float> offsets, float t,
                                  std::uint8_t fill) const {
        const auto layout = model::channel_layout(order);
        std::vector<std::uint8_t> out(offsets.size() * layout.size() + kGuard, fill);
        if (model::has_white_channel(order)) {
            fast_.write_white_run(offsets.data(), offsets.size(), t, out.data(), layout);
        } else {
            fast_.write_run(offsets.data(), offsets.size(), t, out.data(), places(order).at);
        }
        return out;
    }

    // write() pixel by pixel, for orders without white.
    std::vector<std::uint8_t> pixels(ColorOrder order, std::span<const float> offsets,
                                     float t) const {
        std::vector<std::uint8_t> out(offsets.size() * 3);
        for (std::size_t j = 0; j < offsets.size(); ++j) {
            fast_.write(offsets[j], t, out.data() + 3 * j, places(order).at);
        }
        return out;
    }

    // Every way of writing the run gives the general path's bytes, in every order.
    testing::AssertionResult same(std::span<const float> offsets, float t) const {
        for (ColorOrder order : kOrders) {
            const std::vector<std::uint8_t> want = general(order, offsets, t);
            const std::size_t width = model::channel_layout(order).size();
            for (std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xA5}}) {
                std::vector<std::uint8_t> got = run(order, offsets, t, fill);
                for (std::size_t g = want.size(); g < got.size(); ++g) {
                    if (got[g] != fill) {
                        return testing::AssertionFailure()
                               << "wrote past the run of " << offsets.size() << " at byte " << g;
                    }
                }
                got.resize(want.size());
                if (auto diff = compare(order, "run", offsets, t, width, want, got); !diff) {
                    return diff;
                }
            }
            if (width == 3) {
                if (auto diff =
                        compare(order, "write", offsets, t, width, want, pixels(order, offsets, t));
                    !diff) {
                    return diff;
                }
            }
        }
        return testing::AssertionSuccess();
    }

    // One input as one pixel, in equal runs of 4 and 9, and in a rising run with it at each
    // of the first four places and beside its neighbouring floats.
    testing::AssertionResult same_everywhere(float offset, float t) const {
        const std::vector<float> alone{offset};
        const std::vector<float> four(4, offset), nine(9, offset);
        const float below = std::nextafter(offset, -kInf), above = std::nextafter(offset, kInf);
        const std::vector<float> close{below, offset, offset, above, above};
        const std::vector<float> rising{offset - 0.75f, offset - 0.5f,  offset - 0.25f,
                                        offset,         offset + 0.01f, offset + 0.25f,
                                        offset + 0.5f,  offset + 0.75f, offset + 1.0f};
        for (const std::vector<float>* offsets : {&alone, &four, &nine, &close}) {
            if (auto result = same(*offsets, t); !result) {
                return result;
            }
        }
        for (std::size_t from = 0; from < 4; ++from) {
            if (auto result = same(std::span(rising).subspan(from), t); !result) {
                return result;
            }
        }
        return testing::AssertionSuccess();
    }

    const RainbowEffect& effect() const { return effect_; }

  private:
    // Where red, green and blue go within a pixel.
    struct Places {
        std::size_t at[3] = {};
    };
    static Places places(ColorOrder order) {
        Places places;
        const auto layout = model::channel_layout(order);
        for (std::size_t n = 0; n < 3; ++n) {
            places.at[static_cast<std::size_t>(layout[n])] = n;
        }
        return places;
    }

    testing::AssertionResult compare(ColorOrder order, const char* how,
                                     std::span<const float> offsets, float t, std::size_t width,
                                     const std::vector<std::uint8_t>& want,
                                     const std::vector<std::uint8_t>& got) const {
        for (std::size_t j = 0; j < offsets.size(); ++j) {
            const auto w = std::span(want).subspan(j * width, width);
            const auto g = std::span(got).subspan(j * width, width);
            if (!std::equal(w.begin(), w.end(), g.begin())) {
                return testing::AssertionFailure()
                       << how << " in order " << static_cast<int>(order) << ", effect {"
                       << show(effect_.scale) << ", " << show(effect_.saturation) << ", "
                       << show(effect_.brightness) << "}, pixel " << j << " of " << offsets.size()
                       << ", offset " << show(offsets[j]) << ", time " << show(t) << ": want "
                       << show(w) << "got " << show(g);
            }
        }
        return testing::AssertionSuccess();
    }

    RainbowEffect effect_;
    std::unique_ptr<EffectRenderer> renderer_;
    RainbowBytes fast_;
};

TEST(RainbowBytes, GivesTheGeneralBytesAtTheEdges) {
    const float tiny = std::ldexp(1.0f, -26);
    struct Case {
        RainbowEffect effect;
        std::vector<float> offsets;
        std::vector<float> times;
    };
    const std::vector<float> some_offsets{0.0f, 0.05f, 1.0f / 6, 0.3f, 0.5f, 0.75f, 0.9999f};
    const Case cases[] = {
        // A byte that rounds up from exactly one half: 76.5 at offset 0.05, time 0.
        {{1, 1, 1}, {0.05f, 0.45f, 0.55f, 0.95f}, {0.0f, 1.0f, -3.0f}},
        // Scale 0: the time alone sets the hue; times just either side of a whole turn.
        {{0, 1, 1},
         {0.0f, 0.3f, 1e6f, -5.0f},
         {0.0f, -0.0f, 1e-45f, -1e-45f, 1e-30f, -1e-30f, tiny, -tiny, 2 * tiny, -2 * tiny, 1e-7f,
          -1e-7f, 0.5f, 3.25f}},
        {{1, 1, 1}, {0.0f, tiny, -tiny, 1e-30f, -1e-30f}, {0.0f, tiny, -tiny, 1e-30f, -1e-30f}},
        // Saturation and brightness below 1, clamped and not numbers.
        {{1, 0.5f, 1}, some_offsets, {0.0f, 0.1f}},
        {{1, 1, 0.5f}, some_offsets, {0.0f, 0.1f}},
        {{1, 0.3f, 0.7f}, some_offsets, {0.0f, 0.1f, -2.6f}},
        {{1, 0, 0.5f}, some_offsets, {0.0f}},
        {{1, 0.999f, 0.001f}, some_offsets, {0.0f}},
        {{1, -1, 2}, some_offsets, {0.0f}},
        {{1, 2, -1}, some_offsets, {0.0f}},
        {{1, kNan, kNan}, some_offsets, {0.0f}},
        {{1, kInf, -kInf}, some_offsets, {0.0f}},
        // A whole turn of the wheel, and hues that round up to one.
        {{1, 1, 1},
         {0.0f, 1.0f, -1.0f, 2.0f, 20.0f, -3.0f, 0.99999994f, 1.0000001f, -0.99999994f,
          5.9999995f / 6, 1.0f / 6, 2.0f / 6, 3.0f / 6, 4.0f / 6, 5.0f / 6},
         {0.0f, 1.0f, -1.0f, 20.0f, 0.99999994f, tiny}},
        {{1, 0.5f, 0.8f}, {0.0f, 1.0f, -1.0f, -tiny, 0.99999994f}, {0.0f, 1.0f, tiny}},
        {{-1, 1, 1}, {0.0f, 1.0f, 0.25f, -tiny, tiny}, {0.0f, -1.0f, tiny}},
        {{3, 1, 1}, {1.0f / 3, 2.0f / 3, 0.05f}, {0.0f, 1.0f}},
        // Not finite, or too large to have a fraction.
        {{1, 1, 1},
         {kNan, kInf, -kInf, 1e30f, -1e30f, 8388608.0f, -8388608.0f, 8388607.5f, 16777216.0f},
         {0.0f, 0.5f}},
        {{1, 1, 1}, {0.0f, 0.3f}, {kNan, kInf, -kInf, 1e30f, -8388607.5f}},
        {{kNan, 1, 1}, {0.0f, 0.3f}, {0.0f}},
        {{kInf, 1, 1}, {0.0f, 0.3f, -0.3f}, {0.0f}},
        {{-kInf, 0.5f, 0.5f}, {0.0f, 0.3f}, {0.0f}},
        {{1e30f, 1, 1}, {0.0f, 1e-20f, 0.3f}, {0.0f}},
    };
    for (const Case& c : cases) {
        const Checker checker(c.effect);
        for (float t : c.times) {
            for (float offset : c.offsets) {
                EXPECT_TRUE(checker.same_everywhere(offset, t));
            }
        }
    }
    // What the general path gives there, so both cannot drift together.
    const Checker plain(RainbowEffect{1, 1, 1});
    const std::vector<float> at{0.05f};
    std::vector<std::uint8_t> bytes = plain.run(ColorOrder::rgb, at, 0.0f, 0);
    bytes.resize(3);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{255, 77, 0}));
}

// The offsets (time 0) in one sector of the wheel where any byte of the general path changes,
// each with the float just below it: found by halving between float bit patterns.
void find_borders(const Checker& checker, std::uint32_t lo, std::uint32_t hi,
                  std::vector<std::uint8_t> at_lo, const std::vector<std::uint8_t>& at_hi,
                  std::vector<float>& borders) {
    if (at_lo == at_hi) {
        return;
    }
    if (hi - lo == 1) {
        borders.push_back(std::bit_cast<float>(lo));
        borders.push_back(std::bit_cast<float>(hi));
        return;
    }
    const std::uint32_t mid = lo + (hi - lo) / 2;
    const std::vector<float> one{std::bit_cast<float>(mid)};
    const std::vector<std::uint8_t> at_mid = checker.general(ColorOrder::rgb, one, 0.0f);
    find_borders(checker, lo, mid, std::move(at_lo), at_mid, borders);
    find_borders(checker, mid, hi, at_mid, at_hi, borders);
}

TEST(RainbowBytes, GivesTheGeneralBytesOnBothSidesOfEveryByteBorder) {
    for (const RainbowEffect& effect :
         {RainbowEffect{1, 1, 1}, RainbowEffect{1, 0.6f, 0.7f}, RainbowEffect{1, 0.25f, 1}}) {
        const Checker checker(effect);
        std::vector<float> borders;
        for (int sector = 0; sector < 6; ++sector) {
            const auto lo = std::bit_cast<std::uint32_t>(std::nextafter(sector / 6.0f, 1.0f));
            const auto hi = std::bit_cast<std::uint32_t>(std::nextafter((sector + 1) / 6.0f, 0.0f));
            const std::vector<float> ends{std::bit_cast<float>(lo), std::bit_cast<float>(hi)};
            const auto bytes = checker.general(ColorOrder::rgb, ends, 0.0f);
            find_borders(checker, lo, hi, {bytes.begin(), bytes.begin() + 3},
                         {bytes.begin() + 3, bytes.end()}, borders);
        }
        // Every byte value of the varying channel is met in every sector (fewer when the
        // saturation narrows the range).
        EXPECT_GT(borders.size(), effect.saturation == 1 ? 6u * 2 * 250 : 6u * 2 * 60);
        for (float offset : borders) {
            const std::vector<float> five(5, offset);
            ASSERT_TRUE(checker.same(five, 0.0f));
        }
        // All of them as one rising run, and again a place further on.
        ASSERT_TRUE(checker.same(borders, 0.0f));
        ASSERT_TRUE(checker.same(std::span(borders).subspan(1), 0.0f));
    }
}

TEST(RainbowBytes, GivesTheGeneralBytesForManyRandomRuns) {
    std::mt19937 random(20240611);
    auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(random);
    };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto parameter = [&] {
        switch (pick(4)) {
            case 0:
            case 1:
                return 1.0f;
            case 2:
                return uniform(0, 1);
            default:
                return uniform(-0.5f, 1.5f);
        }
    };
    for (int round = 0; round < 3000; ++round) {
        const float scale = pick(3) == 0 ? uniform(-4, 4) : (pick(5) == 0 ? 0.0f : 1.0f);
        const Checker checker(RainbowEffect{scale, parameter(), parameter()});
        const float t = pick(6) == 0 ? uniform(-1e-6f, 1e-6f) : uniform(-25, 25);
        const std::size_t count = 1 + static_cast<std::size_t>(pick(pick(4) == 0 ? 600 : 40));
        std::vector<float> offsets(count);
        const int shape = pick(5);
        switch (shape) {
            case 0:    // a window of the chase's spread over a rig of up to 1.4 million pixels
            case 4: {  // the same with one pixel out of place
                const auto n = static_cast<std::uint32_t>(1 + pick(1400000));
                const auto first = static_cast<std::uint32_t>(pick(static_cast<int>(n)));
                for (std::size_t j = 0; j < count; ++j) {
                    offsets[j] = static_cast<float>(first + j) / static_cast<float>(n);
                }
                if (shape == 4 && count > 2) {
                    offsets[1 + static_cast<std::size_t>(pick(static_cast<int>(count - 2)))] =
                        uniform(-1, 2);
                }
                break;
            }
            case 1:  // rising, with repeats
                offsets[0] = uniform(-3, 3);
                for (std::size_t j = 1; j < count; ++j) {
                    offsets[j] = offsets[j - 1] + (pick(3) == 0 ? 0.0f : uniform(0, 0.05f));
                }
                break;
            case 2:  // falling
                offsets[0] = uniform(-3, 3);
                for (std::size_t j = 1; j < count; ++j) {
                    offsets[j] = offsets[j - 1] - uniform(0, 0.05f);
                }
                break;
            default:  // anywhere, now and then not a number
                for (float& offset : offsets) {
                    offset = pick(50) == 0 ? kNan : uniform(-10, 10);
                }
                break;
        }
        ASSERT_TRUE(checker.same(offsets, t)) << "round " << round;
    }
}

TEST(RainbowBytes, GivesTheGeneralBytesAlongAWholeChase) {
    // The chase's own effect over 20,000 pixels, at times across its whole cycle.
    const Checker checker(RainbowEffect{1, 1, 1});
    const std::size_t n = 20000;
    std::vector<float> offsets(n);
    for (std::size_t k = 0; k < n; ++k) {
        offsets[k] = static_cast<float>(k) / static_cast<float>(n);
    }
    for (float phase : {0.0f, 0.025f, 1.0f, 2.5f, 4.9999995f, 7.3f, 19.975f}) {
        const float t = phase / 5.0f;
        // In universe-sized runs, as the chase writes them, and as one run.
        for (std::size_t first = 0; first < n; first += 170) {
            ASSERT_TRUE(checker.same(
                std::span(offsets).subspan(first, std::min<std::size_t>(170, n - first)), t))
                << phase;
        }
        ASSERT_TRUE(checker.same(offsets, t)) << phase;
    }
}

}  // namespace
}  // namespace varnel::engine
