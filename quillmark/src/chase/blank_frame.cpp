/*
 * Finds the universes that a project's pixel stretches occupy and builds a frame holding one
 * zeroed buffer for each. has_universes checks whether an existing frame still holds exactly that
 * set. Fixtures without stretches are skipped.
 */
#include "blank_frame.hpp"

#include <algorithm>

#include "pixel_stretches.hpp"
#include "quillmark/chase.hpp"

namespace quillmark {

std::vector<std::uint16_t> blank_universes(const varnel::model::Project& project,
                                           const ProjectStretches& stretches) {
    std::vector<std::uint16_t> universes;
    for (std::size_t f = 0; f < project.fixtures.size(); ++f) {
        const auto fixture = stretches.of(f);
        if (!fixture) {
            continue;
        }
        for (const PixelStretch& stretch : *fixture) {
            // Empty stretches take no universe. Repeats of the universe just pushed are dropped
            // early so that sort and unique have less to do.
            if (stretch.count > 0 && (universes.empty() || universes.back() != stretch.universe)) {
                universes.push_back(stretch.universe);
            }
        }
    }
    // Sorting and then erasing duplicates gives an ascending set; for example, [3, 1, 3] becomes
    // [1, 3].
    std::sort(universes.begin(), universes.end());
    universes.erase(std::unique(universes.begin(), universes.end()), universes.end());
    return universes;
}

bool has_universes(const Frame& frame, std::span<const std::uint16_t> universes) {
    // Compares universe numbers only, in order. The four-iterator form also fails when the counts
    // differ.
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
    return blank_frame_of(blank_universes(project, ProjectStretches(project)));
}

}  // namespace quillmark
