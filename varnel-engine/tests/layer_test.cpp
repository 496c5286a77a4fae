/*
 * Tests the layer helpers normalise_positions, shape_time and render_layer. render_layer turns
 * positions and a time into one colour per position by asking an EffectRenderer for one sample per
 * lit pixel. RecordingRenderer stands in for an effect so the tests can see the SampleContext each
 * pixel received and which pixels were sampled at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "varnel/engine/layer.hpp"

namespace varnel::engine {
namespace {

using model::Modifiers;
using model::Position;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Answers a fixed sample and remembers every context it was asked for.
class RecordingRenderer final : public EffectRenderer {
  public:
    explicit RecordingRenderer(Rgba answer) : answer_(answer) {}
    // The override is const, so the record it appends to is declared mutable.
    Rgba sample_rgba(const SampleContext& context) const override {
        seen.push_back(context);
        return answer_;
    }
    mutable std::vector<SampleContext> seen;

  private:
    Rgba answer_;
};

TEST(Layer, NormalisedPositionsShareOneScale) {
    // The box (0,0)-(4,2) is centred on (2,1), and its longest side, 4, maps to a span of 2. Both
    // axes share that factor of 0.5, so y only reaches ±0.5.
    const std::vector<Position> two{{0, 0, 0}, {4, 2, 0}};
    EXPECT_EQ(normalise_positions(two), (std::vector<Position>{{-1, -0.5f, 0}, {1, 0.5f, 0}}));
    // With no extent, as with identical points or a single point, every position maps to the
    // centre.
    const std::vector<Position> same{{3, 3, 3}, {3, 3, 3}};
    EXPECT_EQ(normalise_positions(same), (std::vector<Position>{{0, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(normalise_positions(std::vector<Position>{{7, -2, 1}}),
              (std::vector<Position>{{0, 0, 0}}));
    EXPECT_TRUE(normalise_positions({}).empty());
    // A NaN coordinate takes no part in the box.
    const auto with_nan =
        normalise_positions(std::vector<Position>{{0, 0, 0}, {kNan, 0, 0}, {2, 0, 0}});
    EXPECT_EQ(with_nan[0].x, -1.0f);
    EXPECT_EQ(with_nan[2].x, 1.0f);
    EXPECT_TRUE(std::isnan(with_nan[1].x));
}

TEST(Layer, TimeShaping) {
    struct Case {
        const char* what;
        float period, phase;
        bool bounce;
        std::uint32_t steps;
        float t, want;
    };
    // Shaped time is t / period + phase, so 1 / 2 + 0.25 = 0.75. A period that is zero, negative
    // or NaN leaves only the phase. Bounce runs odd units backwards: 1.25 becomes 1 + (1 - 0.25) =
    // 1.75, and -0.25, in unit -1, becomes -0.75. Steps of 4 floor to quarters, so 0.3 becomes
    // 0.25.
    const Case cases[] = {
        {"period 0 freezes", 0, 0.4f, false, 0, 123, 0.4f},
        {"negative period freezes", -1, 0.4f, false, 0, 123, 0.4f},
        {"NaN period freezes", kNan, 0.4f, false, 0, 123, 0.4f},
        {"period and phase", 2, 0.25f, false, 0, 1, 0.75f},
        {"bounce odd unit", 1, 0, true, 0, 1.25f, 1.75f},
        {"bounce even unit", 1, 0, true, 0, 2.25f, 2.25f},
        {"bounce negative", 1, 0, true, 0, -0.25f, -0.75f},
        {"steps", 1, 0, false, 4, 0.3f, 0.25f},
        {"no steps", 1, 0, false, 0, 0.3f, 0.3f},
    };
    for (const Case& c : cases) {
        Modifiers m;
        m.period = c.period;
        m.phase = c.phase;
        m.bounce = c.bounce;
        m.steps = c.steps;
        EXPECT_FLOAT_EQ(shape_time(m, c.t), c.want) << c.what;
    }
    Modifiers bounce;
    bounce.period = 1;
    bounce.bounce = true;
    // No result is checked here; these inputs only have to return.
    for (float t : {kNan, 1e30f, -1e30f, std::numeric_limits<float>::infinity()}) {
        (void)shape_time(bounce, t);
    }
}

TEST(Layer, ContextsCarryIndexOffsetTimesAndPositions) {
    RecordingRenderer renderer({1, 0.5f, 0, 0.5f});
    Modifiers m;
    m.period = 2;
    const std::vector<Position> positions{{0, 0, 0}, {4, 2, 0}};
    // The sample (1, 0.5, 0) at alpha 0.5 comes out as (0.5, 0.25, 0). Period 2 at t 1 shapes to
    // 0.5, and the second of two pixels gets offset 1/2.
    const auto colors = render_layer(renderer, m, positions, 1.0f);
    EXPECT_EQ(colors, (std::vector<Color>{{0.5f, 0.25f, 0}, {0.5f, 0.25f, 0}}));
    ASSERT_EQ(renderer.seen.size(), 2u);
    const SampleContext& second = renderer.seen[1];
    EXPECT_EQ(second.index, 1u);
    EXPECT_EQ(second.offset, 0.5f);
    EXPECT_EQ(second.shaped_time, 0.5f);
    EXPECT_EQ(second.raw_time, 1.0f);
    EXPECT_EQ(second.position, (Position{4, 2, 0}));
    EXPECT_EQ(second.normalised, (Position{1, 0.5f, 0}));
}

TEST(Layer, DarkPixelsAreBlackWithoutSampling) {
    RecordingRenderer renderer({1, 1, 1, 1});
    Modifiers m;
    m.spacing = 1;
    // Spacing 1 leaves pixel 1 dark: it is written black and never sampled, so the second recorded
    // sample is index 2.
    const auto colors = render_layer(renderer, m, std::vector<Position>(3), 0.0f);
    EXPECT_EQ(colors, (std::vector<Color>{{1, 1, 1}, {0, 0, 0}, {1, 1, 1}}));
    ASSERT_EQ(renderer.seen.size(), 2u);
    EXPECT_EQ(renderer.seen[1].index, 2u);

    RecordingRenderer unused({1, 1, 1, 1});
    EXPECT_TRUE(render_layer(unused, Modifiers{}, {}, 0.0f).empty());
    EXPECT_TRUE(unused.seen.empty());

    // Alpha 0 gives black even when the colour is full white.
    RecordingRenderer clear({1, 1, 1, 0});
    EXPECT_EQ(render_layer(clear, Modifiers{}, std::vector<Position>(1), 0.0f),
              (std::vector<Color>{{0, 0, 0}}));
}

TEST(Layer, LinearOffsetsComeFromNormalisedPositions) {
    RecordingRenderer renderer({1, 1, 1, 1});
    Modifiers m;
    m.offset = model::OffsetMode::linear;
    // Along x, the pixels at 0, 10, 20 and 30 get offsets 0, 0.25, 0.5 and 0.75 whatever their
    // order in the list, so the farthest stops one step short of 1.
    const std::vector<Position> positions{{30, 5, 0}, {0, 5, 0}, {10, 5, 0}, {20, 5, 0}};
    (void)render_layer(renderer, m, positions, 0.0f);
    ASSERT_EQ(renderer.seen.size(), 4u);
    EXPECT_FLOAT_EQ(renderer.seen[0].offset, 0.75f);
    EXPECT_FLOAT_EQ(renderer.seen[1].offset, 0.0f);
    EXPECT_FLOAT_EQ(renderer.seen[2].offset, 0.25f);
    EXPECT_FLOAT_EQ(renderer.seen[3].offset, 0.5f);
}

TEST(Layer, ChaseRunsAlongThePixels) {
    // A chase over a white, black, black, black pattern. With period 1 the pattern shows as given
    // at t 0.1 and has moved one pixel along by t 0.3.
    const auto chase =
        make_renderer(model::ChaseEffect{{{1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0}, {});
    Modifiers m;
    m.period = 1;
    const std::vector<Position> positions(4);
    const std::vector<Color> first{{1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const std::vector<Color> second{{0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(render_layer(*chase, m, positions, 0.1f), first);
    EXPECT_EQ(render_layer(*chase, m, positions, 0.3f), second);
}

}  // namespace
}  // namespace varnel::engine
