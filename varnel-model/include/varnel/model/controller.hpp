#pragma once

#include <optional>
#include <string>

#include "varnel/model/id.hpp"
#include "varnel/model/ipv4.hpp"

namespace varnel::model {

// A network node that a patch can name.
struct Controller {
    Id id{};
    std::string name{};
    // None: fixtures patched to it are sent by multicast only.
    std::optional<Ipv4Address> address{};
    bool operator==(const Controller&) const = default;
};

}  // namespace varnel::model
