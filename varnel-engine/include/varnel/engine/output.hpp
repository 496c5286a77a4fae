#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "varnel/engine/color.hpp"
#include "varnel/model/patch.hpp"
#include "varnel/model/project.hpp"

namespace varnel::engine {

// The channels of one universe sent to one target, as long as the highest channel used.
struct UniverseBuffer {
    model::UniverseTarget target;
    std::uint16_t universe = 0;
    std::vector<std::uint8_t> bytes;
};

// A pixel that goes nowhere.
struct SkipSlot {
    bool operator==(const SkipSlot&) const = default;
};

// A pixel of a pixel fixture: its channels from start_index in colour order.
struct PixelSlot {
    std::size_t buffer = 0;
    std::uint16_t start_index = 0;
    model::ColorOrder color_order = model::ColorOrder::rgb;
    bool operator==(const PixelSlot&) const = default;
};

// One head of a DMX fixture (head 0 for a mode without heads).
struct DmxSlot {
    std::size_t buffer = 0;
    std::uint16_t start_index = 0;
    std::uint16_t head = 0;
    std::shared_ptr<const model::DmxMode> mode;
};

using OutputSlot = std::variant<SkipSlot, PixelSlot, DmxSlot>;

// Where every pixel of the rig lands: buffers by target and universe, one slot per pixel in
// pixel order, and the fixtures whose patch could not be laid out.
struct OutputPlan {
    std::vector<UniverseBuffer> buffers;
    std::vector<OutputSlot> slots;
    std::vector<model::FixturePatchError> errors;
};

OutputPlan build_output_plan(const model::Project& project);

// Writes one DMX head's channels for a colour into `bytes` (the slot's universe); nothing when
// the mode's channels run past its end.
void write_dmx_slot(const DmxSlot& slot, Color c, std::span<std::uint8_t> bytes);

// Writes one colour per pixel into the plan's buffers; allocates nothing.
void write_frame(OutputPlan& plan, std::span<const Color> colors);

}  // namespace varnel::engine
