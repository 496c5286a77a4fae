/*
 * Declares timelines. Each holds clips that place a whole Layer at a start time for a duration,
 * with a fade in and a fade out, on a numbered track, alongside the timeline's own length, end
 * behavior, priority and target.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "varnel/model/id.hpp"
#include "varnel/model/layer.hpp"

namespace varnel::model {

enum class TimelineEnd : std::uint8_t { loop, hold, release };

enum class TimelinePriority : std::uint8_t { low, normal, high, critical };

// A whole layer placed on a timeline.
struct Clip {
    Layer layer{};
    float start = 0.0f;
    float duration = 0.0f;
    float fade_in = 0.0f;
    float fade_out = 0.0f;
    std::uint32_t track = 0;
    bool follow_timeline = false;
    bool operator==(const Clip&) const = default;
};

struct Timeline {
    Id id{};
    std::string name{};
    float length = 0.0f;
    TimelineEnd end = TimelineEnd::loop;
    std::vector<Clip> clips{};
    // Defaults the same way as Layer::target.
    Target target = default_layer_target();
    TimelinePriority priority = TimelinePriority::normal;
    bool operator==(const Timeline&) const = default;
};

}  // namespace varnel::model
