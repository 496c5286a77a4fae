/*
 * Counts the pixels a fixture drives and gives the channel layout of each colour order.
 * `pixel_count` visits the fixture body: pixel bodies count by their shape, and DMX bodies count
 * their mode's heads. `channel_layout` picks the layout row by the order's numeric value and trims
 * it to 3 or 4 entries via `channels_per_pixel`.
 */
#include "varnel/model/fixture.hpp"

#include <array>
#include <limits>

namespace varnel::model {
namespace {

using C = ColorChannel;

// Rows are indexed by `ColorOrder`'s numeric value, so their order must follow the enum. The
// three-channel rows leave the fourth slot value-initialized, but `channel_layout` never exposes
// it.
constexpr std::array<std::array<ColorChannel, 4>, 8> layouts{{
    {C::red, C::green, C::blue},
    {C::red, C::blue, C::green},
    {C::green, C::red, C::blue},
    {C::green, C::blue, C::red},
    {C::blue, C::red, C::green},
    {C::blue, C::green, C::red},
    {C::red, C::green, C::blue, C::white},
    {C::green, C::red, C::blue, C::white},
}};

struct ShapeCount {
    std::uint32_t operator()(const StripShape& strip) const { return strip.count; }
    std::uint32_t operator()(const RingShape& ring) const { return ring.count; }
    // The product is taken in 64 bits and saturated. For example, 70000 × 70000 = 4.9e9 clamps to
    // 4294967295.
    std::uint32_t operator()(const MatrixShape& matrix) const {
        std::uint64_t product = std::uint64_t{matrix.width} * matrix.height;
        constexpr std::uint64_t max = std::numeric_limits<std::uint32_t>::max();
        return static_cast<std::uint32_t>(product > max ? max : product);
    }
};

struct BodyCount {
    std::uint32_t operator()(const PixelBody& pixels) const {
        return std::visit(ShapeCount{}, pixels.shape);
    }
    std::uint32_t operator()(const DmxBody& dmx) const {
        auto heads = dmx.mode.heads.size();
        // A DMX mode with no heads still counts as one pixel.
        if (heads == 0) {
            return 1;
        }
        constexpr std::size_t max = std::numeric_limits<std::uint32_t>::max();
        return static_cast<std::uint32_t>(heads > max ? max : heads);
    }
};

}  // namespace

std::uint32_t pixel_count(const Fixture& fixture) {
    return std::visit(BodyCount{}, fixture.body);
}

unsigned channels_per_pixel(ColorOrder order) {
    return has_white_channel(order) ? 4 : 3;
}

std::span<const ColorChannel> channel_layout(ColorOrder order) {
    const auto& layout = layouts[static_cast<std::size_t>(order)];
    // The span length, not the array size, limits the channels; an RGB row yields 3 entries.
    return std::span<const ColorChannel>(layout.data(), channels_per_pixel(order));
}

bool has_white_channel(ColorOrder order) {
    return order == ColorOrder::rgbw || order == ColorOrder::grbw;
}

}  // namespace varnel::model
