#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "varnel/model/id.hpp"

namespace varnel::model {

// An embedded media file.
struct Media {
    Id id{};
    std::string name{};
    std::vector<std::uint8_t> data{};
    bool operator==(const Media&) const = default;
};

}  // namespace varnel::model
