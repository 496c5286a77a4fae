/*
 * Maps a point inside a box to a colour of decoded media at a given time. sample_media turns the
 * point into coordinates from 0 to 1 across the media, either by stretching the media to the box
 * or by scaling it evenly about the box centre to fit or fill it. frame_at picks which stored
 * frame is showing. Points that land outside the media, and media that is null or has no frames,
 * give the default Rgba. Frames hold RGBA, one byte per channel, row by row.
 */
#include <algorithm>
#include <cmath>

#include "varnel/engine/media_sample.hpp"
#include "varnel/engine/numeric.hpp"

namespace varnel::engine {
namespace {

// Box extents at or below this are treated as having no size on that axis.
constexpr float kFlat = 0.0001f;

// The frame showing at time t.
std::size_t frame_at(const DecodedMedia& media, float speed, float t) {
    if (media.duration <= 0.0f || media.frames.size() <= 1)
        return 0;
    // Wraps playback time into [0, duration). fmod keeps the sign of its input, so a negative
    // result is shifted up: duration 0.5 and t·speed −0.1 give 0.4.
    float tm = std::fmod(t * speed, media.duration);
    if (tm < 0.0f)
        tm += media.duration;
    // starts must be ascending for partition_point. count is how many frames began at or before
    // tm, so starts {0, 0.1, 0.3} with tm 0.2 choose frame 1. A NaN tm matches no start and gives
    // frame 0.
    const auto after = std::partition_point(media.starts.begin(), media.starts.end(),
                                            [tm](float start) { return start <= tm; });
    const auto count = static_cast<std::size_t>(after - media.starts.begin());
    // The min keeps a starts list longer than frames from indexing past the last frame.
    return count == 0 ? 0 : std::min(count - 1, media.frames.size() - 1);
}

}  // namespace

Rgba sample_media(const DecodedMedia* media, const MediaBox& box, model::MediaFit fit, float speed,
                  float px, float py, float t) {
    if (media == nullptr || media->frames.empty())
        return {};
    const float ex = box.max_x - box.min_x;
    const float ey = box.max_y - box.min_y;
    const float w = static_cast<float>(media->width);
    const float h = static_cast<float>(media->height);
    float u = 0.5f;
    float v = 0.5f;
    // Stretch maps each axis of the box onto 0–1 on its own; a flat axis stays at the media's
    // centre.
    if (fit == model::MediaFit::stretch) {
        if (ex > kFlat)
            u = (px - box.min_x) / ex;
        if (ey > kFlat)
            v = (py - box.min_y) / ey;
    } else if (ex > kFlat || ey > kFlat) {
        float k;
        // With one flat axis, the other axis alone sets k, the box units per media pixel.
        if (!(ey > kFlat)) {
            k = ex / w;
        } else if (!(ex > kFlat)) {
            k = ey / h;
        } else {
            // Fit takes the smaller scale so the whole media shows; otherwise the larger scale is
            // used and the media is cropped. For a 200×100 box and 100×100 media, fit gives k = 1
            // and the media covers x 50–150. The larger scale gives k = 2, and v then runs only
            // from 0.25 to 0.75 across the box.
            k = fit == model::MediaFit::fit ? min_f(ex / w, ey / h) : max_f(ex / w, ey / h);
            if (std::isnan(k))
                k = ex / w;
        }
        const float cx = (box.min_x + box.max_x) * 0.5f;
        const float cy = (box.min_y + box.max_y) * 0.5f;
        u = (px - cx) / (k * w) + 0.5f;
        v = (py - cy) / (k * h) + 0.5f;
    }
    // Written as a negation so that NaN coordinates also return the default colour.
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
        return {};
    // A u of exactly 1 would give index width, so the index is clamped to the last column.
    const std::uint64_t ix =
        std::min<std::uint64_t>(sat_index(std::floor(u * w)), media->width - 1);
    const std::uint64_t iy =
        std::min<std::uint64_t>(sat_index(std::floor(v * h)), media->height - 1);
    const auto& frame = media->frames[frame_at(*media, speed, t)];
    const std::size_t at = (iy * media->width + ix) * 4;
    // Guards against a frame that holds fewer than width × height × 4 bytes.
    if (at + 3 >= frame.size())
        return {};
    return {frame[at] / 255.0f, frame[at + 1] / 255.0f, frame[at + 2] / 255.0f,
            frame[at + 3] / 255.0f};
}

}  // namespace varnel::engine
