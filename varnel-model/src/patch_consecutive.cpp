/*
 * Patches a list of fixtures back to back from a start address. Each fixture begins where the
 * previous one's last range ended, and moves to the next universe when it cannot start in place.
 * Placements are gathered first and written only after every fixture succeeds, so any error leaves
 * the project unchanged.
 */
#include <utility>
#include <vector>

#include "varnel/model/patching.hpp"

namespace varnel::model {
namespace {

Fixture* find_fixture(Project& project, const Id& id) {
    for (auto& fixture : project.fixtures) {
        if (fixture.id == id) {
            return &fixture;
        }
    }
    return nullptr;
}

// Whether the fixture cannot begin at `address` and must move to the next universe.
PatchResult<bool> must_move_on(const Fixture& fixture, std::uint16_t address) {
    // A pixel fixture only needs its first pixel to fit, since later pixels move on one at a time;
    // a 3-channel pixel at 511 needs 513 and moves on. Other fixtures must fit whole, and one
    // wider than a universe fails.
    if (const auto* pixels = std::get_if<PixelBody>(&fixture.body)) {
        return address + channels_per_pixel(pixels->color_order) - 1 > channels_per_universe;
    }
    std::uint64_t footprint = dmx_footprint(fixture);
    if (footprint > channels_per_universe) {
        return PatchError{TooWide{footprint}};
    }
    return footprint > 0 && address + footprint - 1 > channels_per_universe;
}

}  // namespace

PatchResult<void> patch_consecutive(Project& project, std::span<const Id> ids, const Patch& start) {
    if (start.universe < first_universe || start.universe > last_universe || start.address < 1 ||
        start.address > channels_per_universe) {
        return PatchError{InvalidStart{start.universe, start.address}};
    }
    std::uint16_t universe = start.universe;
    std::uint16_t address = start.address;
    std::vector<std::pair<Id, Patch>> placements;
    for (const Id& id : ids) {
        const Fixture* fixture = find_fixture(project, id);
        // Ids with no matching fixture are skipped.
        if (!fixture) {
            continue;
        }
        auto move_on = must_move_on(*fixture, address);
        if (!move_on) {
            return move_on.error();
        }
        if (*move_on) {
            if (universe == last_universe) {
                return PatchError{PastLastUniverse{}};
            }
            ++universe;
            address = 1;
        }
        Patch patch{start.controller, universe, address};
        auto ranges = list_channel_ranges(*fixture, patch);
        if (!ranges) {
            return ranges.error();
        }
        if (!ranges->empty()) {
            universe = ranges->back().universe;
            // This can be one past the universe's end. must_move_on then sends the next fixture
            // on, unless that fixture is a non-pixel one with no channels.
            address = static_cast<std::uint16_t>(ranges->back().end + 1);
        }
        placements.emplace_back(id, patch);
    }
    // A repeated id is placed twice, and the later placement wins.
    for (auto& [id, patch] : placements) {
        find_fixture(project, id)->patch = patch;
    }
    return {};
}

}  // namespace varnel::model
