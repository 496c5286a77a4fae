/*
 * Names what is patched at a given universe and address, for the channel check's label. Fixtures
 * are scanned in project order and the first match wins. A pixel fixture answers with its name, a
 * 1-based pixel number and the colour of that channel. Any other fixture answers with its name
 * when the address falls in its footprint, counted from its first address. Unpatched fixtures, and
 * fixtures whose addresses cannot be listed, are skipped.
 */
#include "quillmark/check.hpp"
#include "varnel/model/footprint.hpp"

namespace quillmark {
namespace {

namespace model = varnel::model;

// White is returned after the switch so that every path returns a name.
const char* color_name(model::ColorChannel channel) {
    switch (channel) {
        case model::ColorChannel::red:
            return "red";
        case model::ColorChannel::green:
            return "green";
        case model::ColorChannel::blue:
            return "blue";
        case model::ColorChannel::white:
            break;
    }
    return "white";
}

}  // namespace

std::optional<std::string> describe_channel(const LiveState& live, std::uint16_t universe,
                                            std::uint16_t address) {
    for (const model::Fixture& fixture : live.rig.project.fixtures) {
        if (!fixture.patch) {
            continue;
        }
        auto addresses = model::list_pixel_addresses(fixture, *fixture.patch);
        if (!addresses) {
            continue;
        }
        if (const auto* pixels = std::get_if<model::PixelBody>(&fixture.body)) {
            const auto layout = model::channel_layout(pixels->color_order);
            for (std::size_t i = 0; i < addresses->size(); ++i) {
                const model::PixelAddress first = (*addresses)[i];
                // Pixel i takes layout.size() consecutive addresses from its first one. For
                // example, an RGBW pixel at address 10 covers 10 to 13, and address 12 reads
                // layout[2].
                if (first.universe == universe && first.address <= address &&
                    address < first.address + layout.size()) {
                    return fixture.name + " pixel " + std::to_string(i + 1) + " " +
                           color_name(layout[address - first.address]);
                }
            }
            // A pixel fixture that holds no match is not tried again as a plain footprint.
            continue;
        }
        // A non-pixel fixture is matched as one block, starting at its first listed address and as
        // long as its DMX footprint.
        const model::PixelAddress start = addresses->front();
        if (start.universe == universe && start.address <= address &&
            address < start.address + model::dmx_footprint(fixture)) {
            return fixture.name;
        }
    }
    return std::nullopt;
}

}  // namespace quillmark
