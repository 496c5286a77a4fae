/*
 * Deletes fixtures by id, then strips every reference to them. That covers group members, and
 * target items naming a listed fixture or its pixels in layers, timelines and each clip's layer.
 * Other target items are kept, so a target can end up with fewer items or none.
 */
#include <algorithm>

#include "varnel/model/patching.hpp"

namespace varnel::model {
namespace {

bool listed(std::span<const Id> ids, const Id& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool names_listed_fixture(std::span<const Id> ids, const TargetItem& item) {
    if (const auto* fixture = std::get_if<TargetFixture>(&item)) {
        return listed(ids, fixture->fixture);
    }
    if (const auto* pixels = std::get_if<TargetPixels>(&item)) {
        return listed(ids, pixels->fixture);
    }
    return false;
}

void clean_target(Target& target, std::span<const Id> ids) {
    std::erase_if(target.items,
                  [&](const TargetItem& item) { return names_listed_fixture(ids, item); });
}

}  // namespace

void remove_fixtures(Project& project, std::span<const Id> ids) {
    // An empty list changes nothing, so all passes are skipped.
    if (ids.empty()) {
        return;
    }
    std::erase_if(project.fixtures, [&](const Fixture& f) { return listed(ids, f.id); });
    for (auto& group : project.groups) {
        std::erase_if(group.members, [&](const GroupMember& m) { return listed(ids, m.fixture); });
    }
    for (auto& layer : project.layers) {
        clean_target(layer.target, ids);
    }
    for (auto& timeline : project.timelines) {
        clean_target(timeline.target, ids);
        for (auto& clip : timeline.clips) {
            clean_target(clip.layer.target, ids);
        }
    }
}

}  // namespace varnel::model
