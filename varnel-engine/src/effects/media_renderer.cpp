/*
 * Makes shared media an effect renderer. prepare records the bounding box of the pixels' x and y,
 * and each sample reads the media through sample_media at the pixel's normalised x and y and the
 * raw time, with the fit, speed and that box.
 */
#include <cmath>

#include "effects/kinds.hpp"
#include "varnel/engine/media_sample.hpp"

namespace varnel::engine::kinds {
namespace {

class MediaRenderer final : public AlphaRenderer<MediaRenderer> {
  public:
    MediaRenderer(SharedMedia media, model::MediaFit fit, float speed)
        : media_(std::move(media)), fit_(fit), speed_(speed) {}

    Rgba rgba(const SampleContext& c) const {
        // Takes raw_time rather than shaped_time, so period, phase, bounce and steps do not move
        // the media.
        return sample_media(media_.get(), box_, fit_, speed_, c.normalised.x, c.normalised.y,
                            c.raw_time);
    }

    // A NaN coordinate is skipped on its own axis only. An empty span leaves the previous box in
    // place. A pixel with NaN in both x and y still counts, so an axis can keep its infinite
    // bounds.
    void prepare(std::span<const model::Position> positions) override {
        MediaBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
        bool any = false;
        for (const model::Position& p : positions) {
            if (!std::isnan(p.x)) {
                box.min_x = std::min(box.min_x, p.x);
                box.max_x = std::max(box.max_x, p.x);
            }
            if (!std::isnan(p.y)) {
                box.min_y = std::min(box.min_y, p.y);
                box.max_y = std::max(box.max_y, p.y);
            }
            any = true;
        }
        if (any)
            box_ = box;
    }

  private:
    SharedMedia media_;
    model::MediaFit fit_;
    float speed_;
    MediaBox box_;
};

}  // namespace

Renderer make_media(SharedMedia media, model::MediaFit fit, float speed) {
    return std::make_unique<MediaRenderer>(std::move(media), fit, speed);
}

}  // namespace varnel::engine::kinds
