#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "varnel/model/id.hpp"
#include "varnel/model/layer.hpp"

namespace varnel::model {

struct GroupMember {
    Id fixture{};
    // None: the whole fixture.
    std::optional<std::vector<std::uint32_t>> pixels{};
    bool operator==(const GroupMember&) const = default;
};

struct Group {
    Id id{};
    std::string name{};
    std::vector<GroupMember> members{};
    PixelOrder order = PixelOrder::members;
    // Kept as text exactly as read; never parsed.
    std::string color{};
    bool operator==(const Group&) const = default;
};

}  // namespace varnel::model
