#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "varnel/model/canvas.hpp"
#include "varnel/model/controller.hpp"
#include "varnel/model/fixture.hpp"
#include "varnel/model/group.hpp"
#include "varnel/model/layer.hpp"
#include "varnel/model/media.hpp"
#include "varnel/model/timeline.hpp"
#include "varnel/model/trigger.hpp"

namespace varnel::model {

// The model's root. The order of `fixtures` is the project order.
struct Project {
    // Read and written back unchanged; never compared.
    std::uint32_t format_version = 1;
    std::string name{};
    std::vector<Controller> controllers{};
    std::vector<Fixture> fixtures{};
    std::vector<Group> groups{};
    std::vector<Layer> layers{};
    std::vector<Timeline> timelines{};
    std::vector<Trigger> triggers{};
    std::vector<Media> media{};
    CanvasSettings canvas{};
    bool operator==(const Project&) const = default;
};

}  // namespace varnel::model
