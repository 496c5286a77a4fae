#include <algorithm>

#include "quillmark/chase.hpp"
#include "varnel/model/footprint.hpp"

namespace quillmark {
namespace {

namespace model = varnel::model;

// Finds universes of the frame, remembering the last one looked up: a fixture's pixels run
// through one universe after another.
class FrameReader {
  public:
    explicit FrameReader(const Frame& frame) : frame_(frame) {}

    // The universe's channels, or nullptr when the frame lacks it.
    const UniverseBytes* universe(std::uint16_t universe) {
        if (universe != universe_ || !looked_up_) {
            auto it = frame_.universes.find(universe);
            bytes_ = it == frame_.universes.end() ? nullptr : &it->second;
            universe_ = universe;
            looked_up_ = true;
        }
        return bytes_;
    }

    std::uint8_t at(std::uint16_t universe, std::uint16_t channel) {
        const UniverseBytes* bytes = this->universe(universe);
        if (bytes == nullptr || channel < 1 || channel > model::channels_per_universe) {
            return 0;
        }
        return (*bytes)[channel - 1u];
    }

  private:
    const Frame& frame_;
    const UniverseBytes* bytes_ = nullptr;
    std::uint16_t universe_ = 0;
    bool looked_up_ = false;
};

}  // namespace

std::vector<std::uint8_t> build_preview(const Frame& frame, const model::Project& project) {
    std::vector<std::uint8_t> preview;
    std::size_t pixels = 0;
    for (const model::Fixture& fixture : project.fixtures) {
        pixels += model::pixel_count(fixture);
    }
    preview.reserve(3 * pixels);
    FrameReader reader(frame);
    for (const model::Fixture& fixture : project.fixtures) {
        const auto dark = [&] {
            preview.insert(preview.end(), 3 * std::size_t{model::pixel_count(fixture)}, 0);
        };
        if (!fixture.patch) {
            dark();
            continue;
        }
        auto addresses = model::list_pixel_addresses(fixture, *fixture.patch);
        if (!addresses) {
            dark();
            continue;
        }
        const auto* pixels = std::get_if<model::PixelBody>(&fixture.body);
        if (pixels == nullptr) {
            const model::PixelAddress start = addresses->front();
            const std::uint8_t level = reader.at(start.universe, start.address);
            preview.insert(preview.end(), {level, level, level});
            continue;
        }
        const auto layout = model::channel_layout(pixels->color_order);
        const std::size_t at = preview.size();
        preview.resize(at + 3 * addresses->size());
        std::uint8_t* out = preview.data() + at;
        for (const model::PixelAddress& address : *addresses) {
            unsigned rgb[3] = {0, 0, 0};
            const UniverseBytes* bytes = reader.universe(address.universe);
            for (std::size_t j = 0; j < layout.size(); ++j) {
                const std::size_t index = address.address - 1u + j;  // addresses start at 1
                const unsigned byte =
                    bytes != nullptr && index < bytes->size() ? (*bytes)[index] : 0u;
                if (layout[j] == model::ColorChannel::white) {
                    rgb[0] += byte;
                    rgb[1] += byte;
                    rgb[2] += byte;
                } else {
                    rgb[static_cast<std::size_t>(layout[j])] += byte;
                }
            }
            for (unsigned v : rgb) {
                *out++ = static_cast<std::uint8_t>(std::min(v, 255u));
            }
        }
    }
    return preview;
}

}  // namespace quillmark
