#pragma once

#include <cstdint>
#include <optional>

#include "varnel/model/ipv4.hpp"
#include "varnel/model/project.hpp"

namespace quillmark {

// How frames go out.
struct OutputSettings {
    bool sacn = true;
    std::uint8_t priority = 100;  // kept at most 200
    bool artnet = false;
    // None: broadcast.
    std::optional<varnel::model::Ipv4Address> artnet_to{};
    // False: universe u goes out as port-address u - 1; true: as u.
    bool artnet_from_one = false;
    bool operator==(const OutputSettings&) const = default;
};

// What the rig file stores.
struct Rig {
    varnel::model::Project project{};
    float speed = 1.0f;  // kept within 0.1-10
    OutputSettings output{};
    bool operator==(const Rig&) const = default;
};

}  // namespace quillmark
