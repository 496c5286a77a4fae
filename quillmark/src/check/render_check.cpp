/*
 * Lights the current check into a frame and reports what it lit. Channel mode sets one raw
 * address. Pixel mode picks the check's pixel among the patched pixels, finds its fixture by
 * walking the fixtures' pixel counts, and lights the channels of that pixel that the check colour
 * allows. The level is a percent, clamped to 0 to 100 and turned into a byte by level_byte.
 */
#include <algorithm>

#include "quillmark/chase.hpp"
#include "quillmark/check.hpp"
#include "quillmark/keypad.hpp"
#include "varnel/model/footprint.hpp"

namespace quillmark {
namespace {

namespace model = varnel::model;

std::uint8_t check_level(const Check& check) {
    // Clamps before conversion: 120 % becomes 100 % and gives 255, while -5 % gives 0.
    return level_byte(std::min(std::max(check.level, 0.0f), 100.0f));
}

bool lights(CheckColor color, model::ColorChannel channel, bool has_white) {
    switch (color) {
        case CheckColor::all:
            return true;
        case CheckColor::red:
            return channel == model::ColorChannel::red;
        case CheckColor::green:
            return channel == model::ColorChannel::green;
        case CheckColor::blue:
            return channel == model::ColorChannel::blue;
        case CheckColor::white:
            break;
    }
    // For white, a pixel with a white channel lights only that channel. A pixel without one lights
    // every channel.
    return !has_white || channel == model::ColorChannel::white;
}

std::optional<CheckStep> render_channel(const Check& check, const LiveState& live, Frame& frame) {
    // An address outside 1 to 512 sets nothing, but a step with its description is still reported.
    if (check.address >= 1 && check.address <= model::channels_per_universe) {
        set_channel(frame, check.universe, check.address, check_level(check));
    }
    return CheckStep{
        describe_channel(live, check.universe, check.address).value_or("Nothing patched"),
        check.universe, check.address, std::nullopt};
}

std::optional<CheckStep> render_pixel(const Check& check, const LiveState& live, Frame& frame) {
    const model::Project& project = live.rig.project;
    const std::vector<std::uint64_t> patched = list_patched_pixels(project);
    const std::uint64_t n = patched.size();
    if (n == 0) {
        return std::nullopt;
    }
    // A pixel position past the end is clamped to the last patched pixel.
    const std::uint64_t k = std::min<std::uint64_t>(check.pixel, n - 1);
    std::uint64_t i = patched[k];
    const model::Fixture* fixture = nullptr;
    // Treats the value in patched as an index across all fixtures' pixels in project order. For
    // example, with fixtures of 60 and 30 pixels, index 75 lands on the second fixture at 0-based
    // pixel 15, which is labelled "pixel 16".
    for (const model::Fixture& candidate : project.fixtures) {
        const std::uint64_t count = model::pixel_count(candidate);
        if (i < count) {
            fixture = &candidate;
            break;
        }
        i -= count;
    }
    if (fixture == nullptr || !fixture->patch) {
        return std::nullopt;
    }
    auto addresses = model::list_pixel_addresses(*fixture, *fixture->patch);
    if (!addresses || i >= addresses->size()) {
        return std::nullopt;
    }
    const model::PixelAddress at = (*addresses)[i];
    const std::uint8_t level = check_level(check);
    // The position is reported 1-based, together with the number of patched pixels.
    const CheckPixel pixel{k + 1, n};

    const auto* pixels = std::get_if<model::PixelBody>(&fixture->body);
    // A fixture without a pixel body, such as a dimmer, gets only its first address set.
    if (pixels == nullptr) {
        set_channel(frame, at.universe, at.address, level);
        return CheckStep{fixture->name, at.universe, at.address, pixel};
    }
    const auto layout = model::channel_layout(pixels->color_order);
    const bool has_white = model::has_white_channel(pixels->color_order);
    for (std::size_t j = 0; j < layout.size(); ++j) {
        if (lights(check.color, layout[j], has_white) &&
            at.address + j <= model::channels_per_universe) {
            set_channel(frame, at.universe, static_cast<std::uint16_t>(at.address + j), level);
        }
    }
    return CheckStep{fixture->name + " pixel " + std::to_string(i + 1), at.universe, at.address,
                     pixel};
}

}  // namespace

std::optional<CheckStep> render_check(const Check& check, const LiveState& live, Frame& frame) {
    if (check.mode == CheckMode::channel) {
        return render_channel(check, live, frame);
    }
    return render_pixel(check, live, frame);
}

}  // namespace quillmark
