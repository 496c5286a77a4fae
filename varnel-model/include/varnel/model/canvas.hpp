/*
 * Plain data for the canvas: grid, snap and pixel size, plus an optional Background carrying image
 * bytes with their media type, position, width and opacity; both compare member-wise.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "varnel/model/id.hpp"

namespace varnel::model {

struct Background {
    Id id{};
    std::string name{};
    // The media type of data.
    std::string mime{};
    std::vector<std::uint8_t> data{};
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float opacity = 0.0f;
    bool operator==(const Background&) const = default;
};

struct CanvasSettings {
    float grid = 0.5f;
    bool snap = true;
    float pixel_size = 0.6f;
    std::optional<Background> background{};
    bool operator==(const CanvasSettings&) const = default;
};

}  // namespace varnel::model
