#include "pixel_stretches.hpp"

#include "varnel/model/footprint.hpp"

namespace quillmark {

std::optional<std::vector<PixelStretch>> pixel_stretches(const varnel::model::Fixture& fixture,
                                                         const varnel::model::Patch& patch) {
    namespace model = varnel::model;
    const auto* pixels = std::get_if<model::PixelBody>(&fixture.body);
    if (pixels == nullptr) {
        auto addresses = model::list_pixel_addresses(fixture, patch);
        if (!addresses) {
            return std::nullopt;
        }
        const model::PixelAddress start = addresses->front();
        return std::vector<PixelStretch>{{start.universe, start.address, 1}};
    }
    // A pixel never straddles two universes, so each range holds whole pixels.
    auto ranges = model::list_channel_ranges(fixture, patch);
    if (!ranges) {
        return std::nullopt;
    }
    const unsigned width = model::channels_per_pixel(pixels->color_order);
    std::vector<PixelStretch> stretches;
    stretches.reserve(ranges->size());
    for (const model::ChannelRange& range : *ranges) {
        stretches.push_back(
            {range.universe, range.start, (std::uint64_t{range.end} + 1u - range.start) / width});
    }
    return stretches;
}

}  // namespace quillmark
