#pragma once

#include "varnel/engine/color.hpp"
#include "varnel/engine/media.hpp"
#include "varnel/model/effect.hpp"

namespace varnel::engine {

// The area, in normalised coordinates, that a picture is laid over.
struct MediaBox {
    float min_x = -1.0f;
    float min_y = -1.0f;
    float max_x = 1.0f;
    float max_y = 1.0f;
};

// The media's colour at normalised (x, y) and time t in seconds; no media, or a point outside the
// picture, gives transparent black.
Rgba sample_media(const DecodedMedia* media, const MediaBox& box, model::MediaFit fit, float speed,
                  float x, float y, float t);

}  // namespace varnel::engine
