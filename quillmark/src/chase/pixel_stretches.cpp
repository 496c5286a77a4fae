/*
 * Precomputes, per fixture, the runs of consecutive pixels in each universe it reaches, so later
 * passes can look them up by fixture index without listing every pixel address. The constructor
 * fills one flat vector with every fixture's stretches and records each fixture's starting offset,
 * plus a closing entry, so `of` can slice it. A fixture without a patch, or whose patch fails to
 * lay out, is flagged and yields nothing.
 */
#include "pixel_stretches.hpp"

#include "varnel/model/footprint.hpp"

namespace quillmark {
namespace {

namespace model = varnel::model;

// Adds the fixture's stretches; false when its patch cannot be laid out.
bool add_stretches(const model::Fixture& fixture, const model::Patch& patch,
                   std::vector<PixelStretch>& stretches) {
    const auto* pixels = std::get_if<model::PixelBody>(&fixture.body);
    if (pixels == nullptr) {
        // A non-pixel fixture is reduced to its first address, as one stretch of one pixel.
        auto addresses = model::list_pixel_addresses(fixture, patch);
        if (!addresses) {
            return false;
        }
        const model::PixelAddress start = addresses->front();
        stretches.push_back({start.universe, start.address, 1});
        return true;
    }
    // A pixel never straddles two universes, so each range holds whole pixels.
    auto ranges = model::list_channel_ranges(fixture, patch);
    if (!ranges) {
        return false;
    }
    // Pixel counts come from channel ranges: a range from 1 to 30 with 3 channels per pixel gives
    // (30 + 1 - 1) / 3 = 10 pixels, computed in 64 bits.
    const unsigned width = model::channels_per_pixel(pixels->color_order);
    for (const model::ChannelRange& range : *ranges) {
        stretches.push_back(
            {range.universe, range.start, (std::uint64_t{range.end} + 1u - range.start) / width});
    }
    return true;
}

}  // namespace

ProjectStretches::ProjectStretches(const model::Project& project) {
    stretches_.reserve(project.fixtures.size());
    first_.reserve(project.fixtures.size() + 1);
    laid_out_.reserve(project.fixtures.size());
    for (const model::Fixture& fixture : project.fixtures) {
        first_.push_back(stretches_.size());
        // The short-circuit skips add_stretches for unpatched fixtures, leaving their slice empty.
        laid_out_.push_back(fixture.patch && add_stretches(fixture, *fixture.patch, stretches_));
    }
    // This closing offset lets `of` read first_[fixture + 1] for the last fixture too.
    first_.push_back(stretches_.size());
}

std::optional<std::span<const PixelStretch>> ProjectStretches::of(std::size_t fixture) const {
    // `fixture` must be below the project's fixture count; it is not checked.
    if (!laid_out_[fixture]) {
        return std::nullopt;
    }
    return std::span<const PixelStretch>(stretches_.data() + first_[fixture],
                                         first_[fixture + 1] - first_[fixture]);
}

}  // namespace quillmark
