#include "blank_frame.hpp"

#include <algorithm>

#include "pixel_stretches.hpp"
#include "quillmark/chase.hpp"

namespace quillmark {

std::vector<std::uint16_t> blank_universes(const varnel::model::Project& project) {
    std::vector<std::uint16_t> universes;
    for (const varnel::model::Fixture& fixture : project.fixtures) {
        if (!fixture.patch) {
            continue;
        }
        auto stretches = pixel_stretches(fixture, *fixture.patch);
        if (!stretches) {
            continue;
        }
        for (const PixelStretch& stretch : *stretches) {
            if (stretch.count > 0 && (universes.empty() || universes.back() != stretch.universe)) {
                universes.push_back(stretch.universe);
            }
        }
    }
    std::sort(universes.begin(), universes.end());
    universes.erase(std::unique(universes.begin(), universes.end()), universes.end());
    return universes;
}

bool has_universes(const Frame& frame, std::span<const std::uint16_t> universes) {
    return std::equal(
        frame.universes.begin(), frame.universes.end(), universes.begin(), universes.end(),
        [](const UniverseEntry& entry, std::uint16_t universe) { return entry.first == universe; });
}

Frame blank_frame_of(std::span<const std::uint16_t> universes) {
    Frame frame;
    for (std::uint16_t universe : universes) {
        frame.universes.try_emplace(universe);  // ascending: each goes at the end
    }
    return frame;
}

Frame make_blank_frame(const varnel::model::Project& project) {
    return blank_frame_of(blank_universes(project));
}

}  // namespace quillmark
