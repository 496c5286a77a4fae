/*
 * Sampling and construction of effect renderers. The base renderer's sample_rgb and sample_rgba
 * are each written in terms of the other, so a derived renderer must override at least one of
 * them, or a call never returns. make_renderer dispatches on the kind of effect spec. A media
 * effect resolves its media id against the supplied list and decodes the bytes through a cache.
 * Every other kind goes to the matching kinds::make overload.
 */
#include "effects/kinds.hpp"

namespace varnel::engine {

// Multiplies the colour by alpha, which is the colour laid over black: (1, 0.5, 0, 0.5) gives
// (0.5, 0.25, 0).
Color EffectRenderer::sample_rgb(const SampleContext& context) const {
    const Rgba c = sample_rgba(context);
    return {c.r * c.a, c.g * c.a, c.b * c.a};
}

// An opaque renderer's colour becomes RGBA with alpha fixed at 1.
Rgba EffectRenderer::sample_rgba(const SampleContext& context) const {
    const Color c = sample_rgb(context);
    return {c.r, c.g, c.b, 1.0f};
}

// By default the pixel positions are ignored.
void EffectRenderer::prepare(std::span<const model::Position>) {}

std::unique_ptr<EffectRenderer> make_renderer(const model::EffectSpec& effect,
                                              std::span<const model::Media> media,
                                              MediaCache& cache) {
    // Only the first media item with a matching id is decoded. If the effect names no media, no id
    // matches, or decoding fails, decoded stays empty and the media renderer is built without
    // media.
    if (const auto* m = std::get_if<model::MediaEffect>(&effect)) {
        SharedMedia decoded;
        if (m->media) {
            for (const model::Media& item : media) {
                if (item.id == *m->media) {
                    decoded = load_media(item.data, cache);
                    break;
                }
            }
        }
        return kinds::make_media(std::move(decoded), m->fit, m->speed);
    }
    return std::visit(
        [](const auto& kind) -> std::unique_ptr<EffectRenderer> {
            if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, model::MediaEffect>) {
                return kinds::make_media(nullptr, kind.fit, kind.speed);
            } else {
                return kinds::make(kind);
            }
        },
        effect);
}

// Same as above, using the cache shared by the whole process.
std::unique_ptr<EffectRenderer> make_renderer(const model::EffectSpec& effect,
                                              std::span<const model::Media> media) {
    return make_renderer(effect, media, process_media_cache());
}

}  // namespace varnel::engine
