#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "varnel/model/footprint.hpp"
#include "varnel/model/id.hpp"
#include "varnel/model/ipv4.hpp"
#include "varnel/model/project.hpp"

namespace varnel::model {

// Where a universe is sent, tagged by "type": "multicast", "unicast".
struct MulticastTarget {
    bool operator==(const MulticastTarget&) const = default;
};

struct UnicastTarget {
    Ipv4Address address{};
    bool operator==(const UnicastTarget&) const = default;
};

using UniverseTarget = std::variant<MulticastTarget, UnicastTarget>;

struct ChannelUse {
    Id fixture{};
    std::uint16_t start = 0;
    std::uint16_t end = 0;
    bool operator==(const ChannelUse&) const = default;
};

struct UniverseUse {
    UniverseTarget target{};
    std::uint16_t universe = 0;
    std::vector<ChannelUse> uses{};
    // The highest channel any use reaches.
    std::uint16_t last_address = 0;
    bool operator==(const UniverseUse&) const = default;
};

// Two fixtures sharing channels start..end of one universe sent to one target.
struct Overlap {
    UniverseTarget target{};
    std::uint16_t universe = 0;
    Id a{};
    Id b{};
    std::uint16_t start = 0;
    std::uint16_t end = 0;
    bool operator==(const Overlap&) const = default;
};

struct FixturePatchError {
    Id fixture{};
    PatchError error{};
    bool operator==(const FixturePatchError&) const = default;
};

struct PatchReport {
    // Multicast entries first, then unicast by address; each by universe.
    std::vector<UniverseUse> universes{};
    std::vector<Overlap> overlaps{};
    // In project order.
    std::vector<FixturePatchError> errors{};
    // Ids of the fixtures without a patch, in project order.
    std::vector<Id> unpatched{};
    bool operator==(const PatchReport&) const = default;
};

// How the project's patch uses the universes. Changes nothing.
PatchReport build_patch_report(const Project& project);

}  // namespace varnel::model
