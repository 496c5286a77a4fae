/*
 * Turns one effect renderer and its modifiers into a colour per pixel. normalise_positions_into
 * centres the rig and scales it by its largest half-extent, and shape_time maps clock time through
 * period, phase, bounce and steps. for_each_sample then walks the pixels in order. For each one it
 * gets a spread value, runs it through a ModifierWalk to get an offset or none, and samples the
 * renderer with a SampleContext. sample_layer keeps those samples in straight alpha.
 * render_layer_into multiplies alpha into colour, reusing the caller's scratch and output vectors
 * across frames.
 */
#include "varnel/engine/layer.hpp"

#include <cmath>

#include "varnel/engine/numeric.hpp"
#include "varnel/model/modifier_walk.hpp"

namespace varnel::engine {
namespace {

// Starts empty, with lo at +infinity and hi at -infinity, and skips NaNs. An axis that only ever
// sees NaN keeps a half_extent of -infinity and a NaN centre.
struct Range {
    float lo = INFINITY;
    float hi = -INFINITY;
    void add(float v) {
        if (std::isnan(v))
            return;
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
    }
    float centre() const { return (lo + hi) * 0.5f; }
    float half_extent() const { return (hi - lo) * 0.5f; }
};

// Calls visit(i, sample) for every pixel with its straight-alpha sample.
template <typename Visit>
void for_each_sample(const EffectRenderer& renderer, const model::Modifiers& modifiers,
                     std::span<const model::Position> positions,
                     std::span<const model::Position> normalised, float t, Visit visit) {
    // With no pixels nothing is visited, and no walk or spread offsets are built.
    const std::size_t n = positions.size();
    if (n == 0)
        return;
    const float shaped = shape_time(modifiers, t);
    // The spread offsets may be absent or shorter than the pixel list; pixels past their end hand
    // the walk an empty value.
    const std::optional<std::vector<float>> spread =
        model::compute_spread_offsets(modifiers, normalised);
    model::ModifierWalk walk(modifiers, n);
    for (std::size_t i = 0; i < n; ++i) {
        std::optional<float> value;
        if (spread && i < spread->size())
            value = (*spread)[i];
        // next is called exactly once per pixel, in pixel order. A pixel it gives no offset gets a
        // default-constructed Rgba in place of a sample.
        const std::optional<float> offset = walk.next(value);
        if (!offset) {
            visit(i, Rgba{});
            continue;
        }
        SampleContext context;
        context.index = i;
        context.offset = *offset;
        context.shaped_time = shaped;
        context.position = positions[i];
        // The caller of sample_layer supplies normalised, which may be shorter than positions;
        // missing entries fall back to a default position.
        context.normalised = i < normalised.size() ? normalised[i] : model::Position{};
        context.raw_time = t;
        visit(i, renderer.sample_rgba(context));
    }
}

}  // namespace

// Uses one scale for all three axes, so the shape keeps its proportions. Example: x over 0–4, y
// over 0–2 and z all 0 give half-extents 2, 1 and 0, so s = 2 and the centre is (2, 1, 0); the
// point (4, 0, 0) becomes (1, −0.5, 0). Coincident points give s = kEpsilon and every output zero.
void normalise_positions_into(std::span<const model::Position> positions,
                              std::vector<model::Position>& out) {
    out.resize(positions.size());
    Range x, y, z;
    for (const model::Position& p : positions) {
        x.add(p.x);
        y.add(p.y);
        z.add(p.z);
    }
    // The 0.0f keeps an axis with nothing but NaNs, whose half_extent is -infinity, out of the
    // scale.
    float s = max_f(max_f(max_f(x.half_extent(), 0.0f), y.half_extent()), z.half_extent());
    s = max_f(s, kEpsilon);
    const float cx = x.centre(), cy = y.centre(), cz = z.centre();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const model::Position& p = positions[i];
        out[i] = {(p.x - cx) / s, (p.y - cy) / s, (p.z - cz) / s};
    }
}

std::vector<model::Position> normalise_positions(std::span<const model::Position> positions) {
    std::vector<model::Position> out;
    normalise_positions_into(positions, out);
    return out;
}

// Example: period 2, phase 0.25, t = 3 gives 1.75. With bounce, the whole part 1 is odd, so the
// fraction becomes 0.25 and the result 1.25. With steps 3, floor(3.75)/3 gives 1.0.
float shape_time(const model::Modifiers& modifiers, float t) {
    // A period of zero or less ignores t, leaving only the phase.
    float t1 = modifiers.period > 0.0f ? t / modifiers.period + modifiers.phase : modifiers.phase;
    if (modifiers.bounce) {
        const float g = std::floor(t1);
        float f = t1 - g;
        // Odd whole units run backwards.
        if (static_cast<std::uint64_t>(sat_index_signed(g)) % 2 == 1)
            f = 1.0f - f;
        // The whole part is kept so a later fract sees the reversed fraction.
        t1 = g + f;
    }
    // A steps value of zero leaves the time unquantised.
    if (modifiers.steps != 0) {
        const float steps = static_cast<float>(modifiers.steps);
        t1 = std::floor(t1 * steps) / steps;
    }
    return t1;
}

// Returns one straight-alpha sample per position, using the caller's normalised positions.
std::vector<Rgba> sample_layer(const EffectRenderer& renderer, const model::Modifiers& modifiers,
                               std::span<const model::Position> positions,
                               std::span<const model::Position> normalised, float t) {
    std::vector<Rgba> samples(positions.size());
    for_each_sample(renderer, modifiers, positions, normalised, t,
                    [&](std::size_t i, const Rgba& s) { samples[i] = s; });
    return samples;
}

// Normalises into scratch on every call, then multiplies each sample's colour by its alpha.
void render_layer_into(const EffectRenderer& renderer, const model::Modifiers& modifiers,
                       std::span<const model::Position> positions, float t, LayerScratch& scratch,
                       std::vector<Color>& out) {
    normalise_positions_into(positions, scratch.normalised);
    out.resize(positions.size());
    for_each_sample(renderer, modifiers, positions, scratch.normalised, t,
                    [&](std::size_t i, const Rgba& s) {
                        out[i] = {s.r * s.a, s.g * s.a, s.b * s.a};
                    });
}

// One-off form that allocates a fresh scratch and output.
std::vector<Color> render_layer(const EffectRenderer& renderer, const model::Modifiers& modifiers,
                                std::span<const model::Position> positions, float t) {
    LayerScratch scratch;
    std::vector<Color> out;
    render_layer_into(renderer, modifiers, positions, t, scratch, out);
    return out;
}

}  // namespace varnel::engine
