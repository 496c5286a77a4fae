#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "varnel/model/id.hpp"

namespace varnel::model {

// When a trigger fires, tagged by "type": "startup", "daily".
struct WhenStartup {
    bool operator==(const WhenStartup&) const = default;
};

struct WhenDaily {
    std::uint16_t minute = 0;
    // One flag per day of the week.
    std::array<bool, 7> days{};
    bool operator==(const WhenDaily&) const = default;
};

using TriggerWhen = std::variant<WhenStartup, WhenDaily>;

// What a trigger does, tagged by "type": "start", "stop", "stop_all".
struct StartTimeline {
    Id timeline{};
    bool operator==(const StartTimeline&) const = default;
};

struct StopTimeline {
    Id timeline{};
    bool operator==(const StopTimeline&) const = default;
};

struct StopAllTimelines {
    bool operator==(const StopAllTimelines&) const = default;
};

using TriggerAction = std::variant<StartTimeline, StopTimeline, StopAllTimelines>;

struct Trigger {
    Id id{};
    std::string name{};
    bool enabled = true;
    TriggerWhen when{};
    TriggerAction action{};
    bool operator==(const Trigger&) const = default;
};

}  // namespace varnel::model
