/*
 * Builds a patch report by expanding each patched fixture into per-universe channel ranges and
 * bucketing them by output target and universe in a sorted map. Each bucket's uses are then sorted
 * by channel, scanned for overlapping pairs and given a last address, and the bucket is moved into
 * the report in key order. Unpatched fixtures and fixtures whose ranges fail are listed separately
 * and add no channels.
 */
#include "varnel/model/patch.hpp"

#include <algorithm>
#include <map>
#include <tuple>

namespace varnel::model {
namespace {

// Sorts multicast before unicast, unicast by address, then by universe.
struct EntryKey {
    // The defaulted <=> compares fields in declaration order, so reordering these fields reorders
    // report.universes.
    bool unicast = false;
    Ipv4Address address;
    std::uint16_t universe = 0;
    auto operator<=>(const EntryKey&) const = default;
};

UniverseTarget target_of(const Project& project, const Patch& patch) {
    // A missing controller, an unknown id or a controller without an address all fall back to
    // multicast.
    if (!patch.controller) {
        return MulticastTarget{};
    }
    for (const auto& controller : project.controllers) {
        if (controller.id == *patch.controller) {
            if (controller.address) {
                return UnicastTarget{*controller.address};
            }
            break;
        }
    }
    return MulticastTarget{};
}

EntryKey key_of(const UniverseTarget& target, std::uint16_t universe) {
    if (const auto* unicast = std::get_if<UnicastTarget>(&target)) {
        return {true, unicast->address, universe};
    }
    // Multicast keys leave the address empty, so all multicast uses of a universe share one
    // bucket.
    return {false, {}, universe};
}

void add_overlaps(const UniverseUse& entry, std::vector<Overlap>& overlaps) {
    const auto& uses = entry.uses;
    for (std::size_t i = 0; i < uses.size(); ++i) {
        // Needs uses sorted by start, because the inner loop stops at the first use that starts
        // after use i ends. Uses 1–10, 5–20 and 8–9 give the pair (1–10, 5–20) over 5–10, plus
        // (1–10, 8–9) and (5–20, 8–9), both over 8–9.
        for (std::size_t j = i + 1; j < uses.size() && uses[j].start <= uses[i].end; ++j) {
            overlaps.push_back({entry.target, entry.universe, uses[i].fixture, uses[j].fixture,
                                uses[j].start, std::min(uses[i].end, uses[j].end)});
        }
    }
}

}  // namespace

PatchReport build_patch_report(const Project& project) {
    PatchReport report;
    std::map<EntryKey, UniverseUse> entries;
    for (const auto& fixture : project.fixtures) {
        if (!fixture.patch) {
            report.unpatched.push_back(fixture.id);
            continue;
        }
        auto ranges = list_channel_ranges(fixture, *fixture.patch);
        if (!ranges) {
            report.errors.push_back({fixture.id, ranges.error()});
            continue;
        }
        UniverseTarget target = target_of(project, *fixture.patch);
        for (const auto& range : *ranges) {
            auto [it, added] = entries.try_emplace(key_of(target, range.universe));
            if (added) {
                it->second.target = target;
                it->second.universe = range.universe;
            }
            it->second.uses.push_back({fixture.id, range.start, range.end});
        }
    }
    for (auto& [key, entry] : entries) {
        // stable_sort keeps fixture-list order among uses with equal ranges.
        std::stable_sort(entry.uses.begin(), entry.uses.end(),
                         [](const ChannelUse& x, const ChannelUse& y) {
                             return std::tie(x.start, x.end) < std::tie(y.start, y.end);
                         });
        add_overlaps(entry, report.overlaps);
        for (const auto& use : entry.uses) {
            entry.last_address = std::max(entry.last_address, use.end);
        }
        report.universes.push_back(std::move(entry));
    }
    return report;
}

}  // namespace varnel::model
